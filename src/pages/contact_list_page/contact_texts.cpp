// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/contact_list_page/contact_texts.h"

namespace vantrel {

namespace {
QString cut(const QString &text, int length)
{
    return text.size() > length ? text.left(length) + QChar(0x2026) : text;
}
}

QString contactAliasText(const ContactEntry &entry, int length)
{
    return entry.alias.isEmpty() ? QStringLiteral("alias") : cut(entry.alias, length);
}

QString contactCidText(const ContactEntry &entry)
{
    return entry.cid ? QString::number(*entry.cid) : QStringLiteral("ID");
}

}
