-- SPDX-License-Identifier: GPL-3.0-or-later
-- Vantrel's tables. Ids are generated; user_id columns default to the caller (auth.uid()).
-- Row rules live in the next migration; nothing here is readable before they are in place,
-- because row level security is enabled on every table right away.

-- Helpers and hidden tables that clients never reach directly: the REST service exposes only
-- schema public.
create schema if not exists private;
revoke all on schema private from public;
grant usage on schema private to anon, authenticated, service_role;

create table if not exists public."user" (
  id uuid primary key references auth.users (id) on delete cascade,
  email text,
  connection_url_prefix text not null default ''
);
create index if not exists user_email_idx on public."user" (email);

create table if not exists public.settings (
  id bigint generated always as identity primary key,
  name text not null unique,
  "integer" bigint not null default 0,
  "string" text
);

create table if not exists public.book (
  id bigint generated always as identity primary key,
  user_id uuid not null default auth.uid() references public."user" (id) on delete cascade,
  name text not null,
  description text,
  "default" boolean not null default false,
  -- Write-only: a written password is moved into private.book_password as a bcrypt hash and
  -- this column is stored as null (see the book password migration).
  password text,
  has_password boolean not null default false,
  active boolean not null default true,
  shared boolean not null default false,
  share_user_domain text,
  share_contact_add boolean not null default false,
  share_contact_edit boolean not null default false,
  share_contact_remove boolean not null default false
);
create index if not exists book_user_id_idx on public.book (user_id);
create index if not exists book_share_user_domain_idx on public.book (share_user_domain) where shared;

create table if not exists public.book_share (
  book_id bigint not null references public.book (id) on delete cascade,
  user_id uuid not null references public."user" (id) on delete cascade,
  contact_add boolean not null default false,
  contact_edit boolean not null default false,
  contact_remove boolean not null default false,
  primary key (book_id, user_id)
);
create index if not exists book_share_user_id_idx on public.book_share (user_id);

create table if not exists public."group" (
  id bigint generated always as identity primary key,
  book_id bigint not null references public.book (id) on delete cascade,
  name text not null,
  description text,
  active boolean not null default true,
  -- target of contact's (group_id, book_id) key: a contact's group is always of its own book
  unique (id, book_id)
);
create index if not exists group_book_id_idx on public."group" (book_id);

create table if not exists public.tag (
  id bigint generated always as identity primary key,
  user_id uuid not null default auth.uid() references public."user" (id) on delete cascade,
  name text not null
);
create index if not exists tag_user_id_idx on public.tag (user_id);

create table if not exists public.contact (
  id bigint generated always as identity primary key,
  book_id bigint not null references public.book (id) on delete cascade,
  group_id bigint,
  cid bigint not null,
  alias text not null,
  description text,
  company text,
  person text,
  phone text,
  email text,
  avatar_url text,
  favourite boolean not null default false,
  hidden boolean not null default false,
  active boolean not null default true,
  constraint contact_group_of_book_fkey foreign key (group_id, book_id)
    references public."group" (id, book_id) on delete set null (group_id)
);
create index if not exists contact_book_id_idx on public.contact (book_id);
create index if not exists contact_group_id_idx on public.contact (group_id);

create table if not exists public.tag_contact (
  tag_id bigint not null references public.tag (id) on delete cascade,
  contact_id bigint not null references public.contact (id) on delete cascade,
  primary key (tag_id, contact_id)
);
create index if not exists tag_contact_contact_id_idx on public.tag_contact (contact_id);

create table if not exists public.session (
  id bigint generated always as identity primary key,
  contact_id bigint not null references public.contact (id) on delete cascade,
  user_id uuid not null default auth.uid() references public."user" (id) on delete cascade,
  added timestamptz not null default now()
);
create index if not exists session_user_id_idx on public.session (user_id, added);
create index if not exists session_contact_id_idx on public.session (contact_id);

-- Book passwords as bcrypt hashes, and the unlocks of password-protected books per sign-in
-- session. No client role has any privilege on these.
create table if not exists private.book_password (
  book_id bigint primary key references public.book (id) on delete cascade deferrable initially deferred,
  hash text not null
);

create table if not exists private.book_unlock (
  book_id bigint not null references public.book (id) on delete cascade,
  user_id uuid not null references auth.users (id) on delete cascade,
  session_id uuid not null,
  unlocked_at timestamptz not null default now(),
  primary key (user_id, session_id, book_id)
);
create index if not exists book_unlock_book_id_idx on private.book_unlock (book_id);

revoke all on all tables in schema private from public, anon, authenticated, service_role;

alter table public."user" enable row level security;
alter table public.settings enable row level security;
alter table public.book enable row level security;
alter table public.book_share enable row level security;
alter table public."group" enable row level security;
alter table public.tag enable row level security;
alter table public.contact enable row level security;
alter table public.tag_contact enable row level security;
alter table public.session enable row level security;
