-- SPDX-License-Identifier: GPL-3.0-or-later
-- Book passwords. A client writes book.password; the trigger below keeps only a bcrypt hash in
-- private.book_password, stores the column as null and sets has_password:
--   * insert: a non-empty password sets it; null or "" means none;
--   * update: "" removes it, a new text replaces it, a missing (null) password keeps it.
-- Changing or removing a password ends every unlock of the book. unlock_book() checks a typed
-- password and records the unlock for the caller's current sign-in session.

create or replace function private.book_store_password() returns trigger
language plpgsql security definer
set search_path = ''
as $$
declare
  v_hash text;
begin
  if tg_op = 'INSERT' then
    new.has_password := coalesce(new.password, '') <> '';
    if new.has_password then
      insert into private.book_password (book_id, hash)
      values (new.id, extensions.crypt(new.password, extensions.gen_salt('bf', 10)))
      on conflict (book_id) do update set hash = excluded.hash;
    end if;
  elsif new.password is null then
    new.has_password := old.has_password;
  elsif new.password = '' then
    delete from private.book_password where book_id = old.id;
    delete from private.book_unlock where book_id = old.id;
    new.has_password := false;
  else
    select p.hash into v_hash from private.book_password p where p.book_id = old.id;
    if v_hash is null or v_hash <> extensions.crypt(new.password, v_hash) then
      insert into private.book_password (book_id, hash)
      values (old.id, extensions.crypt(new.password, extensions.gen_salt('bf', 10)))
      on conflict (book_id) do update set hash = excluded.hash;
      delete from private.book_unlock where book_id = old.id;
    end if;
    new.has_password := true;
  end if;
  new.password := null;
  return new;
end
$$;
revoke all on function private.book_store_password() from public;

create or replace trigger book_store_password
  before insert or update on public.book
  for each row execute function private.book_store_password();

-- Checks a typed book password. True when it matches (or the book has none); the unlock then
-- holds for the caller's current sign-in session. False for a wrong password and for a book the
-- caller can neither own nor open as shared.
create or replace function public.unlock_book(book_id bigint, password text) returns boolean
language plpgsql volatile security definer
set search_path = ''
as $$
#variable_conflict use_column
declare
  v_user uuid := auth.uid();
  v_session uuid := private.session_id();
  v_hash text;
begin
  if v_user is null or v_session is null
     or not exists (select 1 from auth.sessions se where se.id = v_session and se.user_id = v_user) then
    raise exception 'A signed-in session is required' using errcode = '42501';
  end if;

  if not exists (select 1 from public.book b
                 where b.id = unlock_book.book_id
                   and (b.user_id = v_user or b.id in (select private.shared_book_ids()))) then
    return false;
  end if;

  select p.hash into v_hash from private.book_password p where p.book_id = unlock_book.book_id;
  if v_hash is null then
    return true;
  end if;
  if v_hash is distinct from extensions.crypt(unlock_book.password, v_hash) then
    return false;
  end if;

  -- Unlocks of sessions that have ended are of no use any more.
  delete from private.book_unlock u
  where u.user_id = v_user
    and not exists (select 1 from auth.sessions se where se.id = u.session_id);
  insert into private.book_unlock (book_id, user_id, session_id)
  values (unlock_book.book_id, v_user, v_session)
  on conflict do nothing;
  return true;
end
$$;
revoke all on function public.unlock_book(bigint, text) from public, anon;
grant execute on function public.unlock_book(bigint, text) to authenticated;
