// SPDX-License-Identifier: GPL-3.0-or-later
#include "import/import_service.h"

#include "core/http_server.h"
#include "core/multipart.h"
#include "import/csv_reader.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace vantrel::server {

namespace {

using Json = nlohmann::ordered_json;

// Multipart framing and other form fields around the file.
constexpr std::size_t kMaxRequestOverhead = 64 * 1024;
// A larger body is still read up to this size and answered "too large"; beyond it the server
// answers at once (and drops what still arrives).
constexpr std::size_t kMaxReadBytes = 4 * kImportMaxFileBytes;

// The form field the upload must use; it also serves as the reply's filename when the part has
// none.
constexpr const char *kFilePart = "uploaded_file";

enum class Language { Polish, English };

/// The reply's language: English when the request prefers it, else Polish (the program's default).
Language replyLanguage(const http::Request &request)
{
    const std::string value = request.header("Accept-Language");
    std::string first;
    // Only the primary subtag of the first language tag counts: "en-US,pl;q=0.8" gives "en", while
    // "pl,en" gives "pl". Quality values are not compared, and letters are folded, so "EN" also
    // matches.
    for (char c : value) {
        if (c == ',' || c == ';' || c == '-' || c == '_')
            break;
        if (c != ' ')
            first.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    }
    // A missing header gives an empty string and so Polish.
    return first == "en" ? Language::English : Language::Polish;
}

// Each message in both languages; in() picks one by the reply language.
struct Text {
    const char *pl;
    const char *en;
    const char *in(Language language) const { return language == Language::English ? en : pl; }
};

constexpr Text kUnauthorized{"Brak dostępu.", "Unauthorized."};
constexpr Text kNoFile{"Nie przesłano pliku (oczekiwano jednego pliku w polu uploaded_file).",
                       "No file was sent (expected one file in the field uploaded_file)."};
constexpr Text kTooLarge{"Plik jest za duży (najwyżej 10 MB).", "The file is too large (at most 10 MB)."};
constexpr Text kEmpty{"Plik jest pusty.", "The file is empty."};
constexpr Text kNotText{"Plik nie jest plikiem tekstowym CSV w kodowaniu UTF-8.",
                        "The file is not a CSV text file in UTF-8."};
constexpr Text kMissingColumns{"Wiersz nagłówka musi zawierać kolumny cid i name.",
                               "The header row must name the columns cid and name."};
// The %zu patterns take the line where the failing record starts.
constexpr Text kBadCid{"Wiersz %zu: cid musi być liczbą złożoną z cyfr (najwyżej 18).",
                       "Line %zu: cid must be a number of decimal digits (at most 18)."};
constexpr Text kMissingName{"Wiersz %zu: brak nazwy kontaktu (name).", "Line %zu: the contact's name is missing."};
constexpr Text kUnclosedQuote{"Wiersz %zu: cudzysłów nie został zamknięty.", "Line %zu: a quoted field is not closed."};
constexpr Text kTextAfterQuote{"Wiersz %zu: po zamykającym cudzysłowie musi być separator albo koniec wiersza.",
                               "Line %zu: a closing quote must be followed by a separator or the end of the line."};
constexpr Text kTooManyFields{"Wiersz %zu: więcej pól niż w wierszu nagłówka.",
                              "Line %zu: more fields than the header row has."};
constexpr Text kSuccess{"Wczytano kontakty: %zu.", "Contacts read: %zu."};

// snprintf cuts output at the buffer size; the patterns here with any std::size_t number stay well
// under 256 bytes.
std::string format(const char *pattern, std::size_t number)
{
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, pattern, number);
    return buffer;
}

void reply(http::Response &response, int status, const Json &body)
{
    response.status = status;
    // The replace handler makes the library put U+FFFD in place of invalid UTF-8 instead of
    // throwing during dump.
    response.setContent(body.dump(-1, ' ', false, Json::error_handler_t::replace),
                         "application/json; charset=utf-8");
}

std::string jsonText(const std::string &text)
{
    // Returns a complete quoted JSON string literal, ready to splice into a hand-built body.
    return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The reader has checked that the file is UTF-8, so only quotes, backslashes and control
// characters need escaping. Written by hand: a reply can hold a hundred thousand contacts.
void appendJsonString(std::string &out, std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out += "\\u00";
                out += hex[(c >> 4) & 0xf];
                out += hex[c & 0xf];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

void appendContacts(std::string &out, const std::vector<import::ImportedContact> &contacts)
{
    // Each contact's fixed text, meaning keys, quotes, braces and a comma, is at most 38 bytes, so
    // 48 per contact plus an eighth more leaves room for some escaping; beyond that the string
    // simply grows.
    std::size_t size = 2;
    for (const import::ImportedContact &contact : contacts)
        size += contact.cid.size() + contact.name.size() + contact.description.size() + 48;
    out.reserve(out.size() + size + size / 8);
    out += '[';
    bool first = true;
    for (const import::ImportedContact &contact : contacts) {
        // Every contact after the first gets a leading comma, so the array never ends with one.
        out += first ? "{\"cid\":" : ",{\"cid\":";
        first = false;
        appendJsonString(out, contact.cid);
        out += ",\"name\":";
        appendJsonString(out, contact.name);
        out += ",\"description\":";
        appendJsonString(out, contact.description);
        out += '}';
    }
    out += ']';
}

void replyError(http::Response &response, int status, const std::string &message)
{
    // Error bodies are built by the library, which escapes the message itself.
    reply(response, status, Json{{"type", "error"}, {"message", message}});
}

// Gives an empty string for None; the handler calls it only when the read failed.
std::string csvErrorMessage(const import::CsvReadResult &result, Language language)
{
    using import::CsvError;
    switch (result.error) {
    case CsvError::Empty:
        return kEmpty.in(language);
    case CsvError::NotText:
        return kNotText.in(language);
    case CsvError::MissingColumns:
        return kMissingColumns.in(language);
    case CsvError::BadCid:
        return format(kBadCid.in(language), result.line);
    case CsvError::MissingName:
        return format(kMissingName.in(language), result.line);
    case CsvError::UnclosedQuote:
        return format(kUnclosedQuote.in(language), result.line);
    case CsvError::TextAfterQuote:
        return format(kTextAfterQuote.in(language), result.line);
    case CsvError::TooManyFields:
        return format(kTooManyFields.in(language), result.line);
    case CsvError::None:
        break;
    }
    return {};
}

bool hasValidBearer(const http::Request &request, const std::string &token)
{
    const std::string header = request.header("Authorization");
    std::string_view value = header;
    // The scheme is matched in any letter case and needs one space after it: "BEARER abc" passes
    // this check, "Bearerabc" does not.
    constexpr std::string_view scheme = "bearer ";
    if (value.size() < scheme.size())
        return false;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        const char c = value[i];
        if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != scheme[i])
            return false;
    }
    value.remove_prefix(scheme.size());
    // Spaces around the token are dropped before comparing.
    while (!value.empty() && value.front() == ' ')
        value.remove_prefix(1);
    while (!value.empty() && value.back() == ' ')
        value.remove_suffix(1);
    // An empty configured token refuses every request, even one sending "Bearer " with nothing
    // after it.
    return !token.empty() && constantTimeEquals(value, token);
}

}

bool constantTimeEquals(std::string_view a, std::string_view b)
{
    // The loop always covers the longer length, padding the shorter input with zero bytes.
    const std::size_t length = std::max(a.size(), b.size());
    // The size check starts the result as unequal, so "ab" and "ab\0" differ even though the
    // padding byte equals the last byte of the longer one.
    unsigned char difference = a.size() == b.size() ? 0 : 1;
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        // Differences are ORed together instead of returning at the first one, so the loop runs
        // the same number of steps wherever the inputs differ.
        difference |= static_cast<unsigned char>(x ^ y);
    }
    return difference == 0;
}

void registerImportService(http::Server &server, std::string bearerToken)
{
    // Answers the caller that has no valid token; true when the request may go on.
    auto authorized = [token = std::move(bearerToken)](const http::Request &request, http::Response &response) {
        // The token moved into the lambda is the one checked on every request.
        if (hasValidBearer(request, token))
            return true;
        // A refused caller gets 401 with the challenge header and a message in its language.
        response.setHeader("WWW-Authenticate", "Bearer");
        replyError(response, 401, kUnauthorized.in(replyLanguage(request)));
        return false;
    };
    // Runs when a body exceeds the route's maxBody; authorization comes first, so a caller without
    // a valid token still gets 401 instead of the size message.
    auto tooLarge = [authorized](const http::Request &request, http::Response &response) {
        // Size and CSV errors are answered with status 200 and an error JSON; only a missing file
        // (400) and a refused token (401) use error statuses.
        if (authorized(request, response))
            replyError(response, 200, kTooLarge.in(replyLanguage(request)));
    };
    auto handler = [authorized](const http::Request &request, http::Response &response) {
        const Language language = replyLanguage(request);
        if (!authorized(request, response))
            return;
        if (!http::isMultipartForm(request)) {
            replyError(response, 400, kNoFile.in(language));
            return;
        }
        // A body over 10,485,760 + 65,536 = 10,551,296 bytes is refused before the multipart
        // parse; bodies over kMaxReadBytes, 41,943,040 bytes, never reach the handler.
        if (request.body.size() > kImportMaxFileBytes + kMaxRequestOverhead) {
            replyError(response, 200, kTooLarge.in(language));
            return;
        }
        const auto parts = http::parseMultipartForm(request.header("Content-Type"), request.body);
        const http::FormPart *file = nullptr;
        std::size_t fileParts = 0;
        if (parts) {
            // A second part named uploaded_file makes fileParts 2, and the request is then refused
            // as if no file had been sent; a failed parse leaves file null.
            for (const auto &part : *parts) {
                if (part.name == kFilePart && ++fileParts == 1)
                    file = &part;
            }
        }
        if (!file || fileParts != 1) {
            replyError(response, 400, kNoFile.in(language));
            return;
        }
        // The file alone must also fit 10,485,760 bytes, even when the whole body passed the
        // earlier check.
        if (file->content.size() > kImportMaxFileBytes) {
            replyError(response, 200, kTooLarge.in(language));
            return;
        }

        const import::CsvReadResult result = import::readContactsCsv(file->content);
        if (!result.ok()) {
            replyError(response, 200, csvErrorMessage(result, language));
            return;
        }
        const std::string filename = file->filename.empty() ? std::string(kFilePart) : file->filename;
        // The success body is put together by hand: filename and message go through jsonText, and
        // the contacts are written by appendContacts.
        std::string body = R"({"type":"success","filename":)";
        body += jsonText(filename);
        body += R"(,"message":)";
        body += jsonText(format(kSuccess.in(language), result.contacts.size()));
        body += R"(,"data":)";
        appendContacts(body, result.contacts);
        body += '}';
        response.status = 200;
        response.setContent(std::move(body), "application/json; charset=utf-8");
    };
    http::Route &route = server.add("POST", "/contacts.php", handler);
    // Bodies up to this size are read and reach the handler, which answers "too large" itself;
    // larger ones go to onTooLarge.
    route.maxBody = kMaxReadBytes;
    route.onTooLarge = tooLarge;
}

}
