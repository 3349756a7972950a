// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Every table and view of the backend, with its row type and accessor.

#include "backend/supabase/database/tables/book.h"
#include "backend/supabase/database/tables/book_list_view.h"
#include "backend/supabase/database/tables/book_share.h"
#include "backend/supabase/database/tables/book_share_list_view.h"
#include "backend/supabase/database/tables/contact.h"
#include "backend/supabase/database/tables/contact_list_view.h"
#include "backend/supabase/database/tables/group.h"
#include "backend/supabase/database/tables/group_list_view.h"
#include "backend/supabase/database/tables/session.h"
#include "backend/supabase/database/tables/session_list_view.h"
#include "backend/supabase/database/tables/settings.h"
#include "backend/supabase/database/tables/tag.h"
#include "backend/supabase/database/tables/tag_contact.h"
#include "backend/supabase/database/tables/tag_contact_list_view.h"
#include "backend/supabase/database/tables/user.h"
