// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/multipart.h"

#include "core/http_server.h"
#include "core/http_util.h"

namespace vantrel::server::http {

namespace {

// Cap on parts per body; the delimiter after the hundredth part must be the closing one.
constexpr std::size_t kMaxParts = 100;

/// The value of parameter `name` in a header value such as `form-data; name="file"` ("" when
/// absent). Quoted values may hold `\"`.
std::optional<std::string> parameter(std::string_view value, std::string_view name)
{
    // Parameters start after the first ';', so a leading token such as "form-data" is never
    // matched as a key. Keys are trimmed and lower-cased, so name must be passed in lower case;
    // the first match wins.
    std::size_t i = value.find(';');
    while (i != std::string_view::npos && i < value.size()) {
        ++i;
        while (i < value.size() && (value[i] == ' ' || value[i] == '\t'))
            ++i;
        const auto eq = value.find('=', i);
        // A later segment with no '=' fails the whole value, not only that one parameter.
        if (eq == std::string_view::npos)
            return std::nullopt;
        const std::string key = toLower(trim(value.substr(i, eq - i)));
        std::string v;
        i = eq + 1;
        if (i < value.size() && value[i] == '"') {
            for (++i; i < value.size() && value[i] != '"'; ++i) {
                if (value[i] == '\\' && i + 1 < value.size())
                    ++i;
                v += value[i];
            }
            if (i >= value.size())
                return std::nullopt; // unterminated quote
            // Anything between the closing quote and the next ';' is ignored.
            i = value.find(';', i);
        } else {
            const auto semi = value.find(';', i);
            v = trim(value.substr(i, semi == std::string_view::npos ? std::string_view::npos : semi - i));
            i = semi;
        }
        if (key == name)
            return v;
    }
    return std::string();
}

}

// Case-insensitive prefix test, so parameters such as the boundary do not affect the result.
bool isMultipartForm(const Request &request)
{
    return startsWith(toLower(trim(request.header("Content-Type"))), "multipart/form-data");
}

std::optional<std::vector<FormPart>> parseMultipartForm(std::string_view contentType, std::string_view body)
{
    const auto boundary = parameter(contentType, "boundary");
    // The boundary must be between 1 and 200 characters long.
    if (!boundary || boundary->empty() || boundary->size() > 200)
        return std::nullopt;
    const std::string delimiter = "--" + *boundary;

    // The first delimiter may follow a preamble; every later one follows a CRLF.
    std::size_t pos = 0;
    // When a preamble comes first, pos is moved past the CRLF so that it points at the delimiter
    // itself.
    if (body.substr(0, delimiter.size()) != delimiter) {
        pos = body.find("\r\n" + delimiter);
        if (pos == std::string_view::npos)
            return std::nullopt;
        pos += 2;
    }
    const std::string next = "\r\n" + delimiter;
    std::vector<FormPart> parts;
    for (;;) {
        // pos always points at a delimiter here. With boundary "b" that delimiter is "--b", and a
        // following "--" makes it the closing "--b--".
        pos += delimiter.size();
        if (body.substr(pos, 2) == "--")
            return parts; // the closing delimiter; an epilogue is ignored
        // Transport padding, then the line break that ends the delimiter line.
        while (pos < body.size() && (body[pos] == ' ' || body[pos] == '\t'))
            ++pos;
        // Reaching kMaxParts at this point means a 101st part would begin, so the body is
        // rejected.
        if (body.substr(pos, 2) != "\r\n" || parts.size() == kMaxParts)
            return std::nullopt;
        pos += 2;

        // The search starts two bytes back, at the CRLF that ends the delimiter line. This lets a
        // part with no header lines, whose blank line follows at once, still be found; that part
        // then fails for lacking Content-Disposition.
        const auto headEnd = body.find("\r\n\r\n", pos - 2);
        if (headEnd == std::string_view::npos)
            return std::nullopt;
        FormPart part;
        bool disposition = false;
        // Header lines are split on CRLF. A line without ':' rejects the body, and headers other
        // than these two are ignored.
        for (std::string_view head = body.substr(pos, headEnd >= pos ? headEnd - pos : 0); !head.empty();) {
            const auto eol = head.find("\r\n");
            const std::string_view line = head.substr(0, eol);
            head = eol == std::string_view::npos ? std::string_view() : head.substr(eol + 2);
            const auto colon = line.find(':');
            if (colon == std::string_view::npos)
                return std::nullopt;
            const std::string name = toLower(trim(line.substr(0, colon)));
            const std::string_view value = line.substr(colon + 1);
            if (name == "content-disposition") {
                if (toLower(trim(value.substr(0, value.find(';')))) != "form-data")
                    return std::nullopt;
                auto fieldName = parameter(value, "name");
                auto filename = parameter(value, "filename");
                // A missing filename gives an empty string, not a failure; only a malformed
                // parameter list fails.
                if (!fieldName || !filename)
                    return std::nullopt;
                part.name = std::move(*fieldName);
                part.filename = std::move(*filename);
                disposition = true;
            } else if (name == "content-type") {
                part.contentType = trim(value);
            }
        }
        if (!disposition)
            return std::nullopt;
        const std::size_t contentStart = headEnd + 4;
        // Content runs up to the next CRLF plus delimiter, so the CRLF before a delimiter is not
        // part of the content. A part with no delimiter after it rejects the body.
        const auto contentEnd = body.find(next, contentStart);
        if (contentEnd == std::string_view::npos)
            return std::nullopt;
        part.content = body.substr(contentStart, contentEnd - contentStart);
        parts.push_back(std::move(part));
        // Skipping only the CRLF leaves pos on the delimiter, which is where the next iteration
        // expects it.
        pos = contentEnd + 2;
    }
}

}
