// SPDX-License-Identifier: GPL-3.0-or-later
#include "import/csv_reader.h"

#include <array>
#include <optional>

namespace vantrel::server::import {

namespace {

// Only space and tab count as blanks; line ends are never trimmed, because they separate records.
bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Used on header names and field values; blanks inside a value are kept, so " a  b " becomes "a
// b".
std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Only A to Z are folded, so header names match in any ASCII letter case and every other byte
// stays as it is.
std::string asciiLower(std::string_view s)
{
    std::string out(s);
    for (char &c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

/// Well-formed UTF-8 without control characters other than tab and line ends.
bool isUtf8Text(std::string_view s)
{
    const auto *p = reinterpret_cast<const unsigned char *>(s.data());
    const auto *end = p + s.size();
    while (p < end) {
        const unsigned char c = *p;
        // Single-byte characters: C0 controls are refused except tab, LF and CR, and so is DEL.
        if (c < 0x80) {
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
                return false;
            if (c == 0x7f)
                return false;
            ++p;
            continue;
        }
        std::size_t length = 0;
        unsigned int codePoint = 0;
        // Lead bytes 0xc0 and 0xc1 fall to the refusing branch, since they could only start an
        // overlong two-byte form; 0xf4 is the highest lead whose sequences can stay at or below
        // U+10FFFF.
        if (c >= 0xc2 && c <= 0xdf) {
            length = 2;
            codePoint = c & 0x1f;
        } else if (c >= 0xe0 && c <= 0xef) {
            length = 3;
            codePoint = c & 0x0f;
        } else if (c >= 0xf0 && c <= 0xf4) {
            length = 4;
            codePoint = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is refused before any continuation byte is
        // read.
        if (static_cast<std::size_t>(end - p) < length)
            return false;
        for (std::size_t i = 1; i < length; ++i) {
            if ((p[i] & 0xc0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (p[i] & 0x3f);
        }
        // Overlong three- and four-byte forms are caught from the decoded value: for example E0 80
        // 80 decodes to 0, which is below 0x800.
        const bool overlong = (length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000);
        const bool surrogate = codePoint >= 0xd800 && codePoint <= 0xdfff;
        if (overlong || surrogate || codePoint > 0x10ffff)
            return false;
        p += length;
    }
    return true;
}

/// Splits the text into records, one at a time, with the line each record starts on.
class RecordReader
{
public:
    // After Error, error() holds the reason and recordLine() the line where the failing record
    // began.
    enum class Status { Record, End, Error };

    RecordReader(std::string_view text, char separator)
        : m_text(text)
        , m_separator(separator)
    {
    }

    /// Reads the next record into the first fieldCount() entries of fields().
    Status next()
    {
        // The line end after a record is consumed with it, so "a\n" gives one record and then End,
        // not a trailing empty record.
        if (m_pos >= m_text.size())
            return Status::End;
        // Strings past fieldCount are left in place so their capacity is reused by later records.
        m_fieldCount = 0;
        // Fixed before reading, so an error deep inside a multi-line quoted field still reports
        // the line where the record began.
        m_recordLine = m_line;
        for (;;) {
            std::string &field = nextField();
            std::size_t start = m_pos;
            // Blanks are skipped here only to find an opening quote; for an unquoted field m_pos
            // does not move, so the blanks stay in the value and are trimmed by the callers.
            while (start < m_text.size() && isBlank(m_text[start]))
                ++start;
            if (start < m_text.size() && m_text[start] == '"') {
                m_pos = start + 1;
                if (!readQuoted(field))
                    return Status::Error;
                // Blanks between the closing quote and the separator or line end are accepted and
                // dropped.
                while (m_pos < m_text.size() && isBlank(m_text[m_pos]))
                    ++m_pos;
                if (m_pos >= m_text.size())
                    return Status::Record;
                const char c = m_text[m_pos];
                if (c == m_separator) {
                    ++m_pos;
                    continue;
                }
                if (c == '\r' || c == '\n') {
                    consumeLineEnd();
                    return Status::Record;
                }
                // For example the field "ab"c is refused instead of being read as abc.
                m_error = CsvError::TextAfterQuote;
                return Status::Error;
            }
            // An unquoted field runs to the next separator or line end; quotes inside it are kept
            // literally, so a"b stays a"b.
            std::size_t stop = m_pos;
            while (stop < m_text.size() && m_text[stop] != m_separator && m_text[stop] != '\r'
                   && m_text[stop] != '\n')
                ++stop;
            field.assign(m_text.substr(m_pos, stop - m_pos));
            m_pos = stop;
            // Text ending without a line end still yields its last record: "a," gives two fields,
            // the second empty, because the separator branch loops once more and finds nothing
            // left.
            if (m_pos >= m_text.size())
                return Status::Record;
            if (m_text[m_pos] == m_separator) {
                ++m_pos;
                continue;
            }
            consumeLineEnd();
            return Status::Record;
        }
    }

    const std::vector<std::string> &fields() const { return m_fields; }
    std::size_t fieldCount() const { return m_fieldCount; }
    std::size_t recordLine() const { return m_recordLine; }
    CsvError error() const { return m_error; }

    // A record of only empty or blank fields, such as an empty line or ",,", counts as blank; the
    // callers skip it.
    bool recordIsBlank() const
    {
        for (std::size_t i = 0; i < m_fieldCount; ++i) {
            if (!trimmed(m_fields[i]).empty())
                return false;
        }
        return true;
    }

private:
    // Fields are reused by index; the vector grows only when a record has more fields than any
    // earlier one.
    std::string &nextField()
    {
        if (m_fieldCount == m_fields.size())
            m_fields.emplace_back();
        std::string &field = m_fields[m_fieldCount++];
        field.clear();
        return field;
    }

    // m_pos is just past the opening quote; leaves it just past the closing one.
    bool readQuoted(std::string &field)
    {
        // A doubled quote adds one quote and the scan goes on; any other quote closes the field.
        // Line ends inside the field stay in the value and are counted so m_line stays right.
        for (;;) {
            const std::size_t quote = m_text.find('"', m_pos);
            if (quote == std::string_view::npos) {
                m_error = CsvError::UnclosedQuote;
                return false;
            }
            const std::string_view chunk = m_text.substr(m_pos, quote - m_pos);
            countLineEnds(chunk);
            field.append(chunk);
            // The byte after the quote decides: "a""b" gives a"b, while "a" closes after a.
            if (quote + 1 < m_text.size() && m_text[quote + 1] == '"') {
                field.push_back('"');
                m_pos = quote + 2;
                continue;
            }
            m_pos = quote + 1;
            return true;
        }
    }

    // A CRLF pair counts once: a CR counts only when the next byte of the chunk is not LF, and
    // that LF then counts.
    void countLineEnds(std::string_view chunk)
    {
        for (std::size_t i = 0; i < chunk.size(); ++i) {
            if (chunk[i] == '\n' || (chunk[i] == '\r' && (i + 1 >= chunk.size() || chunk[i + 1] != '\n')))
                ++m_line;
        }
    }

    void consumeLineEnd()
    {
        // CRLF is consumed as one line end; a lone CR or LF as one.
        if (m_text[m_pos] == '\r' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '\n')
            m_pos += 2;
        else
            m_pos += 1;
        ++m_line;
    }

    std::string_view m_text;
    char m_separator;
    std::size_t m_pos = 0;
    std::size_t m_line = 1;
    std::size_t m_recordLine = 1;
    std::vector<std::string> m_fields;
    std::size_t m_fieldCount = 0;
    CsvError m_error = CsvError::None;
};

// Column positions within the header; count is the header's field count, past which data fields
// must be blank.
struct Columns {
    std::size_t count = 0;
    std::size_t cid = 0;
    std::size_t name = 0;
    std::optional<std::size_t> description;
};

std::optional<Columns> headerColumns(const RecordReader &reader)
{
    std::optional<std::size_t> cid, name, description;
    // The first column with each name wins; later duplicates are ignored like any other unknown
    // column.
    for (std::size_t i = 0; i < reader.fieldCount(); ++i) {
        const std::string column = asciiLower(trimmed(reader.fields()[i]));
        if (column == "cid" && !cid)
            cid = i;
        else if (column == "name" && !name)
            name = i;
        else if (column == "description" && !description)
            description = i;
    }
    // Without cid or name this separator does not fit the file; description may be missing.
    if (!cid || !name)
        return std::nullopt;
    return Columns{reader.fieldCount(), *cid, *name, description};
}

bool isDecimalNumber(std::string_view s)
{
    // Leading zeros are accepted, but the length limit still applies: "0000000000000000001" has 19
    // digits and is refused.
    if (s.empty() || s.size() > kMaxCidDigits)
        return false;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

CsvReadResult failure(CsvError error, std::size_t line = 0)
{
    CsvReadResult result;
    result.error = error;
    result.line = line;
    return result;
}

}

CsvReadResult readContactsCsv(std::string_view bytes)
{
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    // One leading byte-order mark is removed; everything after it is checked as text.
    if (bytes.substr(0, byteOrderMark.size()) == byteOrderMark)
        bytes.remove_prefix(byteOrderMark.size());
    // Checked before the UTF-8 test, so a file of blanks, or only the mark, reports Empty rather
    // than a header error.
    if (bytes.find_first_not_of(" \t\r\n") == std::string_view::npos)
        return failure(CsvError::Empty);
    if (!isUtf8Text(bytes))
        return failure(CsvError::NotText);

    // The separator is the one with which the header names the required columns. A header that
    // cannot be read with one separator (e.g. "a";"b" read with commas) may read with the other.
    std::optional<CsvReadResult> headerFailure;
    // Comma is tried first; semicolon is tried only when the comma pass finds no header naming cid
    // and name, or fails on a malformed record before the header.
    for (const char separator : std::array{',', ';'}) {
        RecordReader reader(bytes, separator);
        RecordReader::Status status;
        // Leading blank records are skipped; the loop stops at the first non-blank record, which
        // is taken as the header, or at End or Error.
        while ((status = reader.next()) == RecordReader::Status::Record && reader.recordIsBlank()) {
        }
        if (status == RecordReader::Status::Error) {
            // Only the first pass's error is kept, so when both passes fail to read a header, the
            // comma pass's error is reported.
            if (!headerFailure)
                headerFailure = failure(reader.error(), reader.recordLine());
            continue;
        }
        const std::optional<Columns> columns = headerColumns(reader);
        if (!columns)
            continue;

        CsvReadResult result;
        while ((status = reader.next()) == RecordReader::Status::Record) {
            if (reader.recordIsBlank())
                continue;
            const std::vector<std::string> &fields = reader.fields();
            const std::size_t count = reader.fieldCount();
            // Fields past the header's count are allowed only when blank, such as a trailing
            // separator on a data line.
            for (std::size_t i = columns->count; i < count; ++i) {
                if (!trimmed(fields[i]).empty())
                    return failure(CsvError::TooManyFields, reader.recordLine());
            }
            // A short record reads its missing trailing fields as empty, so it fails only if the
            // cid or name column is among them.
            const auto field = [&](std::size_t index) {
                return index < count ? trimmed(fields[index]) : std::string_view();
            };
            const std::string_view cid = field(columns->cid);
            if (!isDecimalNumber(cid))
                return failure(CsvError::BadCid, reader.recordLine());
            const std::string_view name = field(columns->name);
            if (name.empty())
                return failure(CsvError::MissingName, reader.recordLine());
            const std::string_view description =
                columns->description ? field(*columns->description) : std::string_view();
            result.contacts.push_back({std::string(cid), std::string(name), std::string(description)});
        }
        // Once a header is found, any later error ends the whole read; the other separator is not
        // tried.
        if (status == RecordReader::Status::Error)
            return failure(reader.error(), reader.recordLine());
        return result;
    }
    // MissingColumns is reported only when neither pass found a header and neither met a reader
    // error.
    return headerFailure ? *headerFailure : failure(CsvError::MissingColumns);
}

}
