-- SPDX-License-Identifier: GPL-3.0-or-later
-- Local stand-in for the parts of a Supabase project that supabase/migrations/ rely on.
-- scripts/local-backend applies supabase/local/*.sql in name order, then supabase/migrations/*.sql,
-- each file once, as the database superuser "postgres" (the role that owns what migrations create).
--
-- What migrations can count on, as on a hosted project:
--   * roles anon, authenticated, service_role (BYPASSRLS) and authenticator (the role the REST and
--     storage services log in as; it switches to one of the three per request);
--   * pgcrypto in schema "extensions": call it qualified, extensions.crypt(pw, extensions.gen_salt('bf')),
--     extensions.digest(...), extensions.gen_random_bytes(...) — required inside functions declared with
--     `set search_path = ''`. The database's search_path is "$user", public, extensions, so unqualified
--     calls work in plain migration statements too. gen_random_uuid() is built in (pg_catalog);
--   * auth.users / auth.identities / auth.sessions / auth.refresh_tokens, auth.uid(), auth.role(),
--     auth.email(), auth.jwt() (see 10_auth.sql);
--   * storage.buckets / storage.objects (RLS on) and storage.foldername/filename/extension
--     (see 20_storage.sql);
--   * default privileges: everything the superuser creates in schema public is granted to anon,
--     authenticated and service_role; row rules (RLS) are what restrict access.

do $$
begin
  if not exists (select 1 from pg_roles where rolname = 'anon') then
    create role anon nologin noinherit;
  end if;
  if not exists (select 1 from pg_roles where rolname = 'authenticated') then
    create role authenticated nologin noinherit;
  end if;
  if not exists (select 1 from pg_roles where rolname = 'service_role') then
    create role service_role nologin noinherit bypassrls;
  end if;
  if not exists (select 1 from pg_roles where rolname = 'authenticator') then
    create role authenticator login noinherit;
  end if;
end
$$;

grant anon, authenticated, service_role to authenticator;

create schema if not exists extensions;
grant usage on schema extensions to anon, authenticated, service_role;
create extension if not exists pgcrypto with schema extensions;

do $$
begin
  execute format('alter database %I set search_path = "$user", public, extensions', current_database());
end
$$;
set search_path = "$user", public, extensions;

-- Schema public as on a hosted project.
grant usage on schema public to anon, authenticated, service_role;
alter default privileges in schema public grant all on tables to anon, authenticated, service_role;
alter default privileges in schema public grant all on functions to anon, authenticated, service_role;
alter default privileges in schema public grant all on sequences to anon, authenticated, service_role;
