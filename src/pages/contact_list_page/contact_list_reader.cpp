// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/contact_list_page/contact_list_reader.h"

#include "backend/supabase/backend_error.h"
#include "backend/supabase/database/tables/contact_list_view.h"
#include "backend/supabase/supabase.h"
#include "backend/supabase/supabase_client.h"

#include <QCoroFuture>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>


namespace vantrel {

namespace {

/// The text is not a JSON array of objects.
struct MalformedAnswer {
};

/// A JSON reader over the answer's bytes for exactly what a list of rows holds: one array of
/// objects whose values are strings, numbers, true, false or null (anything else is skipped).
class RowReader
{
public:
    // Holds a view, not a copy: the bytes passed in must stay alive while the reader is used, and
    // m_pos is the index of the next unread byte.
    explicit RowReader(QByteArrayView text) : m_text(text) {}

    // Only the four JSON whitespace bytes are skipped; reaching the end stops the loop without
    // throwing.
    void skipSpace()
    {
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return;
            ++m_pos;
        }
    }
    bool atEnd() const { return m_pos >= m_text.size(); }
    char peek()
    {
        // Whitespace is skipped first, so every caller sees the next significant byte. Running out
        // of text is an error here, which means expect and accept also throw on truncated input
        // instead of returning false.
        skipSpace();
        if (atEnd())
            throw MalformedAnswer();
        return m_text[m_pos];
    }
    void expect(char c)
    {
        if (peek() != c)
            throw MalformedAnswer();
        ++m_pos;
    }
    /// Consumes @p c when it comes next.
    bool accept(char c)
    {
        if (peek() != c)
            return false;
        ++m_pos;
        return true;
    }

    /// The raw bytes of a string without escapes (fast path for keys), or empty when it has escapes.
    QByteArrayView plainKey(bool &escaped)
    {
        expect('"');
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && m_text[m_pos] != '"' && m_text[m_pos] != '\\')
            ++m_pos;
        if (m_pos >= m_text.size())
            throw MalformedAnswer();
        escaped = m_text[m_pos] == '\\';
        // On a backslash the position goes back to the opening quote, so the caller can read the
        // same key again with string(), which decodes the escapes.
        if (escaped) {
            m_pos = start - 1;
            return {};
        }
        ++m_pos;
        // The slice leaves out both quotes: for "id", start points at i and m_pos ends one past
        // the closing quote, giving length 2.
        return m_text.sliced(start, m_pos - 1 - start);
    }

    QString string()
    {
        expect('"');
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && m_text[m_pos] != '"' && m_text[m_pos] != '\\') {
            // Raw control bytes below 0x20 are not allowed inside a JSON string.
            if (uchar(m_text[m_pos]) < 0x20)
                throw MalformedAnswer();
            ++m_pos;
        }
        if (m_pos >= m_text.size())
            throw MalformedAnswer();
        if (m_text[m_pos] == '"') {
            ++m_pos;
            return QString::fromUtf8(m_text.sliced(start, m_pos - 1 - start));
        }
        // Escape path: the bytes before the first backslash are copied, then the rest is decoded
        // byte by byte into UTF-8 and converted to QString once at the end.
        QByteArray bytes(m_text.sliced(start, m_pos - start).toByteArray());
        while (true) {
            if (m_pos >= m_text.size())
                throw MalformedAnswer();
            const char c = m_text[m_pos++];
            if (c == '"')
                break;
            if (uchar(c) < 0x20)
                throw MalformedAnswer();
            if (c != '\\') {
                bytes.append(c);
                continue;
            }
            if (m_pos >= m_text.size())
                throw MalformedAnswer();
            switch (m_text[m_pos++]) {
            case '"': bytes.append('"'); break;
            case '\\': bytes.append('\\'); break;
            case '/': bytes.append('/'); break;
            case 'b': bytes.append('\b'); break;
            case 'f': bytes.append('\f'); break;
            case 'n': bytes.append('\n'); break;
            case 'r': bytes.append('\r'); break;
            case 't': bytes.append('\t'); break;
            case 'u': {
                char32_t code = hex4();
                if (code >= 0xD800 && code < 0xDC00 && m_pos + 1 < m_text.size() && m_text[m_pos] == '\\'
                    && m_text[m_pos + 1] == 'u') {
                    m_pos += 2;
                    const char32_t low = hex4();
                    if (low >= 0xDC00 && low < 0xE000) {
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    } else {
                        appendCode(bytes, code);
                        code = low;
                    }
                }
                appendCode(bytes, code);
                break;
            }
            default:
                throw MalformedAnswer();
            }
        }
        return QString::fromUtf8(bytes);
    }

    /// A number as the JSON document reader keeps it: whole numbers within 64 bits exactly,
    /// everything else as a double.
    QJsonValue number()
    {
        skipSpace();
        // Only the set of characters is checked here, not the full number grammar; the collected
        // literal is handed to QByteArray's conversions, which reject what they cannot parse.
        const qsizetype start = m_pos;
        bool whole = true;
        if (m_pos < m_text.size() && m_text[m_pos] == '-')
            ++m_pos;
        const qsizetype digits = m_pos;
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos];
            // A minus after the first digit position can only be an exponent sign, so it also
            // marks the number as not whole. For example, -12 stays whole, while 1.5e-3 does not.
            if (c == '.' || c == 'e' || c == 'E' || c == '+' || (c == '-' && m_pos > digits))
                whole = false;
            else if (c < '0' || c > '9')
                break;
            ++m_pos;
        }
        const QByteArray literal = m_text.sliced(start, m_pos - start).toByteArray();
        // No digits after the optional sign, as with a lone '-', is malformed.
        if (m_pos == digits)
            throw MalformedAnswer();
        bool ok = false;
        if (whole) {
            // A whole literal beyond 64 bits, such as 99999999999999999999, fails toLongLong and
            // falls through to the double conversion.
            const qlonglong value = literal.toLongLong(&ok);
            if (ok)
                return QJsonValue(qint64(value));
        }
        const double value = literal.toDouble(&ok);
        if (!ok)
            throw MalformedAnswer();
        return QJsonValue(value);
    }

    /// One value; a nested object or array is skipped and stands as an empty object (which no
    /// column of the list accepts).
    QJsonValue scalar()
    {
        // peek has already skipped whitespace, so word() below compares from the value's first
        // byte.
        const char c = peek();
        if (c == '"')
            return QJsonValue(string());
        if (c == '-' || (c >= '0' && c <= '9'))
            return number();
        if (word("true"))
            return QJsonValue(true);
        if (word("false"))
            return QJsonValue(false);
        if (word("null"))
            return QJsonValue(QJsonValue::Null);
        if (c == '{' || c == '[') {
            // The nested text is consumed in full, so the following comma or closing brace lines
            // up for the caller.
            skipNested();
            return QJsonValue(QJsonObject());
        }
        throw MalformedAnswer();
    }

private:
    bool word(const char *w)
    {
        const QByteArrayView view(w);
        // Only the literal at the current position is compared. A match advances past the word;
        // otherwise the position is left unchanged.
        if (m_text.sliced(m_pos).startsWith(view)) {
            m_pos += view.size();
            return true;
        }
        return false;
    }

    char32_t hex4()
    {
        // Exactly four bytes are read as a base-16 number, so the result is at most 0xFFFF; fewer
        // than four bytes left is malformed.
        if (m_pos + 4 > m_text.size())
            throw MalformedAnswer();
        bool ok = false;
        const uint code = m_text.sliced(m_pos, 4).toByteArray().toUInt(&ok, 16);
        if (!ok)
            throw MalformedAnswer();
        m_pos += 4;
        return code;
    }

    static void appendCode(QByteArray &bytes, char32_t code)
    {
        // Encodes one code point as UTF-8 by way of QString.
        bytes.append(QString::fromUcs4(&code, 1).toUtf8());
    }

    void skipNested()
    {
        // Depth starts at 0 and the first byte is the opening bracket, so the value ends at the
        // bracket that brings depth back to 0. Brackets inside strings are ignored, and a
        // backslash skips the escaped byte so that \" does not end the string. Running off the end
        // means the value never closed.
        int depth = 0;
        bool inString = false;
        for (; m_pos < m_text.size(); ++m_pos) {
            const char c = m_text[m_pos];
            if (inString) {
                if (c == '\\')
                    ++m_pos;
                else if (c == '"')
                    inString = false;
            } else if (c == '"') {
                inString = true;
            } else if (c == '{' || c == '[') {
                ++depth;
            } else if ((c == '}' || c == ']') && --depth == 0) {
                ++m_pos;
                return;
            }
        }
        throw MalformedAnswer();
    }

    QByteArrayView m_text;
    qsizetype m_pos = 0;
};

// The order of these values indexes the names in columnName, so a column must be added to both at
// the same position.
enum class Column { Id, Cid, BookId, GroupId, TagId, Alias, AvatarUrl, Favourite, Hidden, Other };

Column columnOf(QByteArrayView key)
{
    // Switching on the length first means each key is compared with at most two names; a key whose
    // length matches none is Other at once.
    switch (key.size()) {
    case 2:
        return key == "id" ? Column::Id : Column::Other;
    case 3:
        return key == "cid" ? Column::Cid : Column::Other;
    case 5:
        return key == "alias" ? Column::Alias : Column::Other;
    case 6:
        return key == "tag_id" ? Column::TagId : key == "hidden" ? Column::Hidden : Column::Other;
    case 7:
        return key == "book_id" ? Column::BookId : Column::Other;
    case 8:
        return key == "group_id" ? Column::GroupId : Column::Other;
    case 9:
        return key == "favourite" ? Column::Favourite : Column::Other;
    case 10:
        return key == "avatar_url" ? Column::AvatarUrl : Column::Other;
    }
    return Column::Other;
}

const QString &columnName(Column column)
{
    static const QString names[] = {QStringLiteral("id"),       QStringLiteral("cid"),       QStringLiteral("book_id"),
                                    QStringLiteral("group_id"), QStringLiteral("tag_id"),    QStringLiteral("alias"),
                                    QStringLiteral("avatar_url"), QStringLiteral("favourite"), QStringLiteral("hidden"),
                                    QString()};
    // Other maps to the empty string at the end of the array.
    return names[int(column)];
}

void store(ContactEntry &entry, Column column, const QJsonValue &value)
{
    // A null or absent value leaves the field as the entry was constructed.
    if (value.isNull() || value.isUndefined())
        return;
    const QString &name = columnName(column);
    switch (column) {
    case Column::Id:
        // A missing id becomes 0, while cid below keeps the optional, so an absent cid stays
        // distinguishable from zero.
        entry.id = supaDeserialize<qint64>(value, name).value_or(0);
        break;
    case Column::Cid:
        entry.cid = supaDeserialize<qint64>(value, name);
        break;
    case Column::BookId:
        entry.bookId = supaDeserialize<qint64>(value, name).value_or(0);
        break;
    case Column::GroupId:
        entry.groupId = supaDeserialize<qint64>(value, name).value_or(0);
        break;
    case Column::TagId:
        entry.tagId = supaDeserialize<qint64>(value, name).value_or(0);
        break;
    case Column::Alias:
        entry.alias = supaDeserialize<QString>(value, name).value_or(QString());
        break;
    case Column::AvatarUrl:
        entry.avatarUrl = supaDeserialize<QString>(value, name).value_or(QString());
        break;
    case Column::Favourite:
        entry.favourite = supaDeserialize<bool>(value, name).value_or(false);
        break;
    case Column::Hidden:
        entry.hidden = supaDeserialize<bool>(value, name).value_or(false);
        break;
    case Column::Other:
        break;
    }
}

}

std::vector<ContactEntry> decodeContactList(QByteArrayView answer)
{
    std::vector<ContactEntry> entries;
    // Most contacts share a few pictures (the default avatar): keep one copy of each address.
    QSet<QString> avatarUrls;
    try {
        RowReader reader(answer);
        // The answer must be '[' followed either by ']' or by objects separated by commas, each
        // holding key ':' value pairs separated by commas. A trailing comma fails because
        // expect('{') or plainKey then meets the wrong byte.
        reader.expect('[');
        if (!reader.accept(']')) {
            do {
                ContactEntry entry;
                reader.expect('{');
                if (!reader.accept('}')) {
                    do {
                        bool escaped = false;
                        const QByteArrayView key = reader.plainKey(escaped);
                        // An escaped key is read again in full with its escapes decoded, then
                        // matched the same way.
                        const Column column = escaped ? columnOf(reader.string().toUtf8()) : columnOf(key);
                        reader.expect(':');
                        const QJsonValue value = reader.scalar();
                        // Values of other columns are still read so that the position moves past
                        // them, then dropped.
                        if (column != Column::Other)
                            store(entry, column, value);
                    } while (reader.accept(','));
                    reader.expect('}');
                }
                if (!entry.avatarUrl.isEmpty()) {
                    const auto known = avatarUrls.constFind(entry.avatarUrl);
                    if (known != avatarUrls.cend())
                        entry.avatarUrl = *known;
                    else
                        avatarUrls.insert(entry.avatarUrl);
                }
                entries.push_back(std::move(entry));
            } while (reader.accept(','));
            reader.expect(']');
        }
        // Anything but whitespace after the closing bracket makes the whole answer malformed.
        reader.skipSpace();
        if (!reader.atEnd())
            throw MalformedAnswer();
    } catch (const MalformedAnswer &) {
        // Every parse failure becomes this one BackendError. The status passed is 200, because the
        // reply arrived and only its body could not be read.
        throw BackendError(BackendError::Source::Rest, 200, QStringLiteral("invalid_response"),
                           QStringLiteral("The answer for contact_list_view is not a list of rows"));
    }
    return entries;
}

namespace {

// Carries either the rows or the BackendError from the worker thread back to the awaiting
// coroutine, where the error is thrown again.
struct DecodedContacts {
    std::vector<ContactEntry> entries;
    std::optional<BackendError> error;
};

// A reply of 100,000 contacts takes about half a second to decode: off the window's thread, so the
// window keeps drawing meanwhile. (Built outside the coroutine: GCC 12 destroys a lambda's captures
// twice when the lambda is a temporary inside a co_await expression.)
QFuture<DecodedContacts> decodeInBackground(QByteArray body)
{
    // The body is moved into the lambda, so the worker owns the bytes that the decoder's views
    // point into for as long as it runs.
    return QtConcurrent::run([body = std::move(body)] {
        DecodedContacts result;
        try {
            result.entries = decodeContactList(body);
        } catch (const BackendError &error) {
            result.error = error;
        }
        return result;
    });
}

}

QCoro::Task<std::vector<ContactEntry>> readContactList(QueryFunction query)
{
    // Without a query function the filter stays empty and no conditions are added.
    const PostgrestFilter filter = query ? query(PostgrestFilter()) : PostgrestFilter();
    HttpRequest request;
    request.path = QStringLiteral("/rest/v1/") + QString::fromLatin1(ContactListViewRow::kTableName);
    const QString conditions = filter.queryString();
    // With conditions c the query becomes select=*&c; with none it is just select=*.
    request.query = QStringLiteral("select=*") + (conditions.isEmpty() ? QString() : QLatin1Char('&') + conditions);
    const HttpReply reply = co_await SupaFlow::client().sendAsUser(std::move(request), BackendError::Source::Rest);
    DecodedContacts decoded = co_await decodeInBackground(reply.body);
    // The decode error is thrown here, on the coroutine's side, so callers get a BackendError just
    // as they do from a failed request.
    if (decoded.error)
        throw *decoded.error;
    co_return std::move(decoded.entries);
}

}
