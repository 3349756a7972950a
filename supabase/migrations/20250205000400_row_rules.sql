-- SPDX-License-Identifier: GPL-3.0-or-later
-- Who may read and change which rows. Anonymous callers read only settings; signed-in users their
-- own rows and what other users share with them. service_role bypasses row level security.

-- Privileges first: nothing beyond what the program does.
revoke all on public."user", public.settings, public.book, public.book_share, public."group",
  public.tag, public.contact, public.tag_contact, public.session from anon, authenticated;

grant select on public.settings to anon, authenticated;
grant select on public."user" to authenticated;
grant update (connection_url_prefix) on public."user" to authenticated;
grant select, insert, update, delete on public.book, public.book_share, public."group",
  public.tag, public.contact to authenticated;
grant select, insert, delete on public.tag_contact to authenticated;
grant select, insert on public.session to authenticated;

-- settings: readable by everybody, written only with the service role.
drop policy if exists settings_read on public.settings;
create policy settings_read on public.settings for select to anon, authenticated using (true);

-- user: only one's own row; only the connection URL prefix can be changed (column privilege).
drop policy if exists user_read on public."user";
create policy user_read on public."user" for select to authenticated
  using (id = (select auth.uid()));
drop policy if exists user_update on public."user";
create policy user_update on public."user" for update to authenticated
  using (id = (select auth.uid())) with check (id = (select auth.uid()));

-- book: the owner does everything; sharees read it while it is shared with them.
drop policy if exists book_read on public.book;
create policy book_read on public.book for select to authenticated
  using (user_id = (select auth.uid()) or id in (select private.shared_book_ids()));
drop policy if exists book_insert on public.book;
create policy book_insert on public.book for insert to authenticated
  with check (user_id = (select auth.uid()));
drop policy if exists book_update on public.book;
create policy book_update on public.book for update to authenticated
  using (user_id = (select auth.uid())) with check (user_id = (select auth.uid()));
drop policy if exists book_delete on public.book;
create policy book_delete on public.book for delete to authenticated
  using (user_id = (select auth.uid()));

-- book_share: managed by the book's owner; the user a book is shared with sees their own share.
drop policy if exists book_share_read on public.book_share;
create policy book_share_read on public.book_share for select to authenticated
  using (user_id = (select auth.uid()) or book_id in (select private.owned_book_ids()));
drop policy if exists book_share_insert on public.book_share;
create policy book_share_insert on public.book_share for insert to authenticated
  with check (book_id in (select private.owned_book_ids()));
drop policy if exists book_share_update on public.book_share;
create policy book_share_update on public.book_share for update to authenticated
  using (book_id in (select private.owned_book_ids()))
  with check (book_id in (select private.owned_book_ids()));
drop policy if exists book_share_delete on public.book_share;
create policy book_share_delete on public.book_share for delete to authenticated
  using (book_id in (select private.owned_book_ids()));

-- group: written by the book's owner only; read by the owner and the book's sharees.
drop policy if exists group_read on public."group";
create policy group_read on public."group" for select to authenticated
  using (book_id in (select private.owned_book_ids()) or book_id in (select private.shared_book_ids()));
drop policy if exists group_insert on public."group";
create policy group_insert on public."group" for insert to authenticated
  with check (book_id in (select private.owned_book_ids()));
drop policy if exists group_update on public."group";
create policy group_update on public."group" for update to authenticated
  using (book_id in (select private.owned_book_ids()))
  with check (book_id in (select private.owned_book_ids()));
drop policy if exists group_delete on public."group";
create policy group_delete on public."group" for delete to authenticated
  using (book_id in (select private.owned_book_ids()));

-- tag: only one's own.
drop policy if exists tag_all on public.tag;
create policy tag_all on public.tag for all to authenticated
  using (user_id = (select auth.uid())) with check (user_id = (select auth.uid()));

-- contact: the owner of the book does everything; sharees never see hidden contacts and write
-- only with the matching right.
drop policy if exists contact_read on public.contact;
create policy contact_read on public.contact for select to authenticated
  using (book_id in (select private.owned_book_ids())
         or (not hidden and book_id in (select private.shared_contact_book_ids('read'))));
drop policy if exists contact_insert on public.contact;
create policy contact_insert on public.contact for insert to authenticated
  with check (book_id in (select private.owned_book_ids())
              or book_id in (select private.shared_contact_book_ids('add')));
drop policy if exists contact_update on public.contact;
create policy contact_update on public.contact for update to authenticated
  using (book_id in (select private.owned_book_ids())
         or (not hidden and book_id in (select private.shared_contact_book_ids('edit'))))
  with check (book_id in (select private.owned_book_ids())
              or book_id in (select private.shared_contact_book_ids('edit')));
drop policy if exists contact_delete on public.contact;
create policy contact_delete on public.contact for delete to authenticated
  using (book_id in (select private.owned_book_ids())
         or (not hidden and book_id in (select private.shared_contact_book_ids('remove'))));

-- Moving a contact to another book takes it out of one book and into the other: the caller needs
-- the right to remove it from the first and to add it to the second.
create or replace function private.check_contact_move() returns trigger
language plpgsql
set search_path = ''
as $$
begin
  if new.book_id is distinct from old.book_id and current_user in ('anon', 'authenticated') then
    if not (old.book_id in (select private.owned_book_ids())
            or old.book_id in (select private.shared_contact_book_ids('remove')))
       or not (new.book_id in (select private.owned_book_ids())
               or new.book_id in (select private.shared_contact_book_ids('add'))) then
      raise exception 'new row violates row-level security policy for table "contact"'
        using errcode = '42501';
    end if;
  end if;
  return new;
end
$$;
revoke all on function private.check_contact_move() from public;

create or replace trigger contact_check_move
  before update of book_id on public.contact
  for each row execute function private.check_contact_move();

-- tag_contact: links of one's own tags; new links only to contacts one can see.
drop policy if exists tag_contact_read on public.tag_contact;
create policy tag_contact_read on public.tag_contact for select to authenticated
  using (tag_id in (select private.owned_tag_ids()));
drop policy if exists tag_contact_insert on public.tag_contact;
create policy tag_contact_insert on public.tag_contact for insert to authenticated
  with check (tag_id in (select private.owned_tag_ids())
              and exists (select 1 from public.contact c where c.id = contact_id));
drop policy if exists tag_contact_delete on public.tag_contact;
create policy tag_contact_delete on public.tag_contact for delete to authenticated
  using (tag_id in (select private.owned_tag_ids()));

-- session: one's own history; a new row only for oneself and a contact one can see.
drop policy if exists session_read on public.session;
create policy session_read on public.session for select to authenticated
  using (user_id = (select auth.uid()));
drop policy if exists session_insert on public.session;
create policy session_insert on public.session for insert to authenticated
  with check (user_id = (select auth.uid())
              and exists (select 1 from public.contact c where c.id = contact_id));
