-- SPDX-License-Identifier: GPL-3.0-or-later
-- MIN_VERSION: the lowest compatibility level a program must have to sign in.
-- CURRENT_VERSION: the build number and version text of the newest release.
insert into public.settings (name, "integer", "string") values
  ('MIN_VERSION', 5, null),
  ('CURRENT_VERSION', 250205, '25.02.05')
on conflict (name) do nothing;
