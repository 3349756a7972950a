// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backend/supabase/database/table.h"
#include "pages/contact_list_page/contact_entry.h"

#include <QByteArrayView>
#include <QCoroTask>

#include <vector>

namespace vantrel {

/**
 * Reads contact_list_view for the contact list, like ContactListViewTable().queryRows() with the
 * same request and failures (BackendError), but straight into ContactEntry values.
 *
 * An address book can hold a hundred thousand contacts: decoding the answer row by row into the
 * few columns the list keeps takes a fraction of the time and memory of a JSON document of all
 * rows (see bench/contact_list).
 */
QCoro::Task<std::vector<ContactEntry>> readContactList(QueryFunction query);

/**
 * The entries of a contact_list_view answer: a JSON array of row objects. Columns are converted
 * by the rules of the table layer (supaDeserialize): whole numbers exactly, other numbers rounded,
 * null as missing, a value of the wrong type throws RowFieldError. Throws BackendError
 * ("invalid_response") when the text is not a JSON array of objects.
 */
std::vector<ContactEntry> decodeContactList(QByteArrayView answer);

}
