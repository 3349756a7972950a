-- SPDX-License-Identifier: GPL-3.0-or-later
-- Finding users without listing them: user rows are readable only by their owner.

-- The id of the user with exactly this e-mail address, or null. For signed-in users (sharing a
-- book with someone).
create or replace function public.find_user_id_by_email(email text) returns uuid
language sql stable security definer
set search_path = ''
as $$
  select u.id
  from public."user" u
  where auth.uid() is not null and u.email = find_user_id_by_email.email
  limit 1
$$;
revoke all on function public.find_user_id_by_email(text) from public, anon;
grant execute on function public.find_user_id_by_email(text) to authenticated, service_role;

-- Whether an account with this e-mail address exists, ignoring letter case as the
-- authentication service does. For everybody (the check before registering).
create or replace function public.is_email_registered(email text) returns boolean
language sql stable security definer
set search_path = ''
as $$
  select exists (select 1 from public."user" u where lower(u.email) = lower(is_email_registered.email))
$$;
revoke all on function public.is_email_registered(text) from public;
grant execute on function public.is_email_registered(text) to anon, authenticated, service_role;

create index if not exists user_email_lower_idx on public."user" (lower(email));
