-- SPDX-License-Identifier: GPL-3.0-or-later
-- Helpers for the row rules. They run as their owner (security definer) so that a rule on one
-- table can look at rows of another without that table's own rules recursing back into it, and
-- they answer only about the caller (auth.uid()). Each returns a set that a rule reads once per
-- statement through `column in (select ...)`.

-- The caller's sign-in session, from the session_id claim of the access token.
create or replace function private.session_id() returns uuid
language sql stable
set search_path = ''
as $$
  select case when s ~* '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$' then s::uuid end
  from (select auth.jwt() ->> 'session_id' as s) claim
$$;

-- The domain of the caller's e-mail address, only once that address has been confirmed.
create or replace function private.confirmed_email_domain() returns text
language sql stable security definer
set search_path = ''
as $$
  select nullif(substring(u.email from '@([^@]+)$'), '')
  from auth.users u
  where u.id = auth.uid() and u.email_confirmed_at is not null
$$;

create or replace function private.owned_book_ids() returns setof bigint
language sql stable security definer
set search_path = ''
as $$
  select b.id from public.book b where b.user_id = auth.uid()
$$;

-- Books another user shares with the caller while they are marked shared: by a personal share,
-- or with everyone of the caller's confirmed e-mail domain.
create or replace function private.shared_book_ids() returns setof bigint
language sql stable security definer
set search_path = ''
as $$
  select s.book_id
  from public.book_share s
  join public.book b on b.id = s.book_id
  where s.user_id = auth.uid() and b.shared and b.user_id <> s.user_id
  union
  select b.id
  from public.book b
  where b.shared
    and b.share_user_domain = (select private.confirmed_email_domain())
    and b.user_id <> auth.uid()
$$;

-- Password-protected books the caller has unlocked in the current sign-in session. A session
-- that has ended (signed out) no longer counts, even while its access token is still valid.
create or replace function private.unlocked_book_ids() returns setof bigint
language sql stable security definer
set search_path = ''
as $$
  select u.book_id
  from private.book_unlock u
  join auth.sessions se on se.id = u.session_id and se.user_id = u.user_id
  where u.user_id = auth.uid() and u.session_id = (select private.session_id())
$$;

-- Books of other users whose contacts the caller may read ('read') or add, edit or remove
-- ('add', 'edit', 'remove'): the personal share's rights, else the book's domain rights. A book
-- with a password counts only once it has been unlocked in the current session.
create or replace function private.shared_contact_book_ids(p_right text) returns setof bigint
language sql stable security definer
set search_path = ''
as $$
  select b.id
  from public.book b
  left join public.book_share s on s.book_id = b.id and s.user_id = auth.uid()
  where b.id in (select private.shared_book_ids())
    and (not b.has_password or b.id in (select private.unlocked_book_ids()))
    and case p_right
          when 'read' then true
          when 'add' then coalesce(s.contact_add, b.share_contact_add)
          when 'edit' then coalesce(s.contact_edit, b.share_contact_edit)
          when 'remove' then coalesce(s.contact_remove, b.share_contact_remove)
          else false
        end
$$;

create or replace function private.owned_tag_ids() returns setof bigint
language sql stable security definer
set search_path = ''
as $$
  select t.id from public.tag t where t.user_id = auth.uid()
$$;

-- The e-mail address of a user the caller shares one of their books with (or the caller's own).
create or replace function private.share_user_email(p_book_id bigint, p_user_id uuid) returns text
language sql stable security definer
set search_path = ''
as $$
  select u.email
  from public."user" u
  where u.id = p_user_id
    and (p_user_id = auth.uid()
         or exists (select 1
                    from public.book_share s
                    join public.book b on b.id = s.book_id
                    where s.book_id = p_book_id and s.user_id = p_user_id and b.user_id = auth.uid()))
$$;

revoke all on all functions in schema private from public;
grant execute on function
  private.session_id(),
  private.confirmed_email_domain(),
  private.owned_book_ids(),
  private.shared_book_ids(),
  private.unlocked_book_ids(),
  private.shared_contact_book_ids(text),
  private.owned_tag_ids(),
  private.share_user_email(bigint, uuid)
  to anon, authenticated, service_role;
