// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::server::import {

/// One contact read from an import file.
struct ImportedContact {
    std::string cid;
    std::string name;
    std::string description;
};

/// Why a file was refused.
enum class CsvError {
    None,
    Empty,            ///< no bytes, or only a byte-order mark and blanks
    NotText,          ///< not UTF-8 text (binary data, control characters, another encoding)
    MissingColumns,   ///< the header row does not name both `cid` and `name`
    BadCid,           ///< a `cid` that is not a string of decimal digits
    MissingName,      ///< a record without a name
    UnclosedQuote,    ///< a quoted field that never ends
    TextAfterQuote,   ///< a closing quote followed by something other than a separator or line end
    TooManyFields,    ///< a record with more (non-empty) fields than the header
};

struct CsvReadResult {
    CsvError error = CsvError::None;
    /// 1-based line of the file where the offending record starts (0 when the error is not about a record).
    std::size_t line = 0;
    std::vector<ImportedContact> contacts;

    bool ok() const { return error == CsvError::None; }
};

/// Longest accepted `cid` in digits: every such number fits a 64-bit integer.
inline constexpr std::size_t kMaxCidDigits = 18;

/**
 * Reads contacts from a CSV file as RFC 4180 describes it, in UTF-8 with or without a byte-order
 * mark, separated by commas or semicolons (whichever makes the header name the columns), with CRLF,
 * LF or CR line ends. The header row must name `cid` and `name` (any letter case); `description`
 * is optional and other columns are ignored. Records that are entirely empty are skipped.
 */
CsvReadResult readContactsCsv(std::string_view bytes);

}
