// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/login_page/email_pattern.h"

namespace vantrel {

const QRegularExpression &emailPattern()
{
    // Function-local static: compiled on the first call, initialized once even when first calls
    // are concurrent, and shared by every later caller.
    static const QRegularExpression pattern(QStringLiteral(
        R"re(^(?:[a-zA-Z0-9!#$%&'*+/=?^_`{|}~-]+(?:\.[a-zA-Z0-9!#$%&'*+/=?^_`{|}~-]+)*|"(?:[\x01-\x08\x0b\x0c\x0e-\x1f\x21\x23-\x5b\x5d-\x7f]|\\[\x01-\x09\x0b\x0c\x0e-\x7f])*")@(?:(?:[a-zA-Z0-9](?:[a-zA-Z0-9-]*[a-zA-Z0-9])?\.)+[a-zA-Z0-9](?:[a-zA-Z0-9-]*[a-zA-Z0-9])?|\[(?:(?:(2(5[0-5]|[0-4][0-9])|1[0-9][0-9]|[1-9]?[0-9]))\.){3}(?:(2(5[0-5]|[0-4][0-9])|1[0-9][0-9]|[1-9]?[0-9])|[a-zA-Z0-9-]*[a-zA-Z0-9]:(?:[\x01-\x08\x0b\x0c\x0e-\x1f\x21-\x5a\x53-\x7f]|\\[\x01-\x09\x0b\x0c\x0e-\x7f])+)\])$)re"));
    return pattern;
}

bool matchesEmailPattern(const QString &text)
{
    // "$" also matches before a final line break; the whole text must match.
    const QRegularExpressionMatch match = emailPattern().match(text);
    return match.hasMatch() && match.capturedLength(0) == text.size();
}

}
