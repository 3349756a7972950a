-- SPDX-License-Identifier: GPL-3.0-or-later
-- One public."user" row per account, created and kept in step by triggers on auth.users.

create or replace function private.on_auth_user_created() returns trigger
language plpgsql security definer set search_path = ''
as $$
begin
  insert into public."user" (id, email) values (new.id, new.email)
  on conflict (id) do update set email = excluded.email;
  return new;
end
$$;

create or replace function private.on_auth_user_email_changed() returns trigger
language plpgsql security definer set search_path = ''
as $$
begin
  update public."user" set email = new.email where id = new.id;
  return new;
end
$$;

create or replace trigger vantrel_user_created
  after insert on auth.users
  for each row execute function private.on_auth_user_created();

create or replace trigger vantrel_user_email_changed
  after update of email on auth.users
  for each row when (old.email is distinct from new.email)
  execute function private.on_auth_user_email_changed();

-- Accounts that existed before this migration (a hosted project with users already).
insert into public."user" (id, email)
select u.id, u.email from auth.users u
on conflict (id) do nothing;
