-- SPDX-License-Identifier: GPL-3.0-or-later
-- Read-only views of the program. security_invoker: the caller's row rules apply to every table
-- a view reads, so a view shows nothing the caller could not read from the tables.
-- Book passwords are never returned: has_password says whether a book has one.

create or replace view public.book_list_view with (security_invoker = true) as
select
  b.id,
  b.user_id,
  b.name,
  b."default",
  b.has_password,
  b.shared,
  b.share_user_domain,
  exists (select 1 from public.contact c where c.book_id = b.id) as has_contacts,
  exists (select 1 from public."group" g where g.book_id = b.id) as has_groups
from public.book b;

create or replace view public.book_share_list_view with (security_invoker = true) as
select
  s.book_id,
  s.user_id,
  private.share_user_email(s.book_id, s.user_id) as email,
  b.name as book_name,
  b.shared as book_shared,
  b.has_password,
  s.contact_add,
  s.contact_edit,
  s.contact_remove
from public.book_share s
join public.book b on b.id = s.book_id;

create or replace view public.group_list_view with (security_invoker = true) as
select
  g.id,
  g.book_id,
  b.user_id,
  g.name,
  exists (select 1 from public.contact c where c.group_id = g.id) as has_contacts
from public."group" g
join public.book b on b.id = g.book_id;

-- Every contact the caller may see, listed under the caller's id, once per tag of the caller's
-- own (tag_id null when the caller has not tagged it).
create or replace view public.contact_list_view with (security_invoker = true) as
select
  c.id,
  (select auth.uid()) as user_id,
  c.book_id,
  c.group_id,
  tc.tag_id,
  c.cid,
  c.alias,
  c.avatar_url,
  c.favourite,
  c.hidden
from public.contact c
left join public.tag_contact tc
  on tc.contact_id = c.id
  and tc.tag_id in (select t.id from public.tag t where t.user_id = (select auth.uid()));

create or replace view public.tag_contact_list_view with (security_invoker = true) as
select
  tc.contact_id,
  t.name
from public.tag_contact tc
join public.tag t on t.id = tc.tag_id
where t.user_id = (select auth.uid());

create or replace view public.session_list_view with (security_invoker = true) as
select
  s.user_id,
  s.added,
  c.alias
from public.session s
left join public.contact c on c.id = s.contact_id;

revoke all on public.book_list_view, public.book_share_list_view, public.group_list_view,
  public.contact_list_view, public.tag_contact_list_view, public.session_list_view
  from anon, authenticated;
grant select on public.book_list_view, public.book_share_list_view, public.group_list_view,
  public.contact_list_view, public.tag_contact_list_view, public.session_list_view
  to authenticated;
