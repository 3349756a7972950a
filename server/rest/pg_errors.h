// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/pg.h"
#include "rest/api_error.h"

namespace vantrel::server::rest {

/// The HTTP status the REST interface answers for a database error (SQLSTATE).
int statusForSqlState(const std::string &sqlstate, bool anonymous);

/// A database error in the REST interface's shape.
ApiError fromDatabaseError(const pg::Error &error, bool anonymous);

}
