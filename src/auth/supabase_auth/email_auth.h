// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backend/supabase/auth_session.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace vantrel {

/// Password sign-in; gives the user of the answer. Throws BackendError.
QCoro::Task<std::optional<SupabaseUser>> emailSignInFunc(QString email, QString password);

/// Sign-up; gives the user only when the service signed the new user in at once (the user has a
/// time of last sign-in), nothing when it only sent a confirmation e-mail. Throws BackendError.
QCoro::Task<std::optional<SupabaseUser>> emailCreateAccountFunc(QString email, QString password);

}
