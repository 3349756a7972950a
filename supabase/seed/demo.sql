-- SPDX-License-Identifier: GPL-3.0-or-later
-- Demo data for the local backend, run by seed-demo through psql as the database owner.
-- Expects the temporary table seed_vars (demo_email, demo_password, colleague_email,
-- colleague_password, book_password, avatar_base, avatar_count) in the same session.
do $$
declare
  v record;
  demo uuid;
  colleague uuid;
  b_clients bigint;
  b_family bigint;
  b_servers bigint;
  b_service bigint;
  b_company bigint;
  groups_clients bigint[];
  groups_servers bigint[];
  groups_company bigint[];
  t_vip bigint;
  t_remote bigint;
  t_urgent bigint;
  first_names text[] := array['Anna', 'Piotr', 'Katarzyna', 'Tomasz', 'Magdalena', 'Paweł', 'Agnieszka',
    'Michał', 'Ewa', 'Krzysztof', 'Joanna', 'Marcin', 'Barbara', 'Jakub', 'Zofia', 'Adam'];
  last_names text[] := array['Nowak', 'Kowalski', 'Wiśniewska', 'Wójcik', 'Kamińska', 'Lewandowski',
    'Zielińska', 'Szymański', 'Woźniak', 'Dąbrowski', 'Kozłowska', 'Jankowski'];
  companies text[] := array['Biuro Rachunkowe Saldo', 'Drukarnia Arkusz', 'Apteka Pod Lipą',
    'Hurtownia Elektro', 'Szkoła Podstawowa nr 3', 'Przychodnia Zdrowie', 'Kancelaria Lex',
    'Piekarnia Kłos', 'Warsztat Auto-Serwis', 'Hotel Pod Dębem', 'Sklep Ogrodnik', 'Biblioteka Miejska'];
  places text[] := array['recepcja', 'księgowość', 'kierownik', 'magazyn', 'kasa 1', 'kasa 2',
    'sekretariat', 'laptop', 'serwer plików', 'biuro'];
  hosts text[] := array['web', 'db', 'backup', 'mail', 'vpn', 'ci', 'monitoring', 'proxy', 'files'];
begin
  select * into v from seed_vars;
  perform setseed(0.2502);

  insert into auth.users (email, encrypted_password, email_confirmed_at)
  values (v.demo_email, extensions.crypt(v.demo_password, extensions.gen_salt('bf', 10)), now())
  returning id into demo;
  insert into auth.users (email, encrypted_password, email_confirmed_at)
  values (v.colleague_email, extensions.crypt(v.colleague_password, extensions.gen_salt('bf', 10)), now())
  returning id into colleague;
  insert into auth.identities (provider_id, user_id, identity_data, provider)
  select u.id::text, u.id, jsonb_build_object('sub', u.id::text, 'email', u.email, 'email_verified', true), 'email'
  from auth.users u where u.id in (demo, colleague);

  -- The demo user's own books, groups and tags.
  insert into public.book (user_id, name, description, "default")
  values (demo, 'Klienci', 'Komputery klientów', true) returning id into b_clients;
  insert into public.book (user_id, name, description)
  values (demo, 'Rodzina i znajomi', null) returning id into b_family;
  insert into public.book (user_id, name, description)
  values (demo, 'Serwery', 'Maszyny w serwerowni') returning id into b_servers;

  with g as (
    insert into public."group" (book_id, name, description)
    values (b_clients, 'Biura', null), (b_clients, 'Sklepy', null), (b_clients, 'Szkoły', null)
    returning id)
  select array_agg(id order by id) into groups_clients from g;
  with g as (
    insert into public."group" (book_id, name, description)
    values (b_servers, 'Produkcja', 'Nie restartować w godzinach pracy'), (b_servers, 'Testy', null)
    returning id)
  select array_agg(id order by id) into groups_servers from g;

  insert into public.tag (user_id, name) values (demo, 'vip') returning id into t_vip;
  insert into public.tag (user_id, name) values (demo, 'zdalnie') returning id into t_remote;
  insert into public.tag (user_id, name) values (demo, 'pilne') returning id into t_urgent;

  -- 180 client computers, 30 private ones, 90 servers.
  insert into public.contact (book_id, group_id, cid, alias, description, company, person, phone, email,
                              avatar_url, favourite, hidden)
  select b_clients,
         case when i % 4 = 0 then null else groups_clients[1 + i % 3] end,
         100000000 + floor(random() * 899999999)::bigint,
         companies[1 + i % array_length(companies, 1)] || ' – ' || places[1 + (i / 3) % array_length(places, 1)]
           || case when i > 120 then ' ' || (i / 40)::text else '' end,
         case when i % 5 = 0 then 'Windows 11, dostęp po godzinie 16' end,
         companies[1 + i % array_length(companies, 1)],
         first_names[1 + i % array_length(first_names, 1)] || ' ' || last_names[1 + (i * 7) % array_length(last_names, 1)],
         '+48 ' || (500000000 + (i * 7919) % 99999999)::text,
         lower(translate(first_names[1 + i % array_length(first_names, 1)], 'ąćęłńóśźżĄĆĘŁŃÓŚŹŻ', 'acelnoszzACELNOSZZ'))
           || '@example.com',
         v.avatar_base || case when i % 3 = 0 then 'img/demo-' || (1 + i % v.avatar_count) || '.png'
                               else 'img/default.png' end,
         i % 17 = 0,
         i % 29 = 0
  from generate_series(1, 180) i;

  insert into public.contact (book_id, cid, alias, person, avatar_url, favourite)
  select b_family,
         100000000 + floor(random() * 899999999)::bigint,
         first_names[1 + (i * 5) % array_length(first_names, 1)] || ' – ' ||
           (array['laptop', 'komputer', 'tablet'])[1 + i % 3],
         first_names[1 + (i * 5) % array_length(first_names, 1)],
         v.avatar_base || 'img/demo-' || (1 + (i * 3) % v.avatar_count) || '.png',
         i % 4 = 0
  from generate_series(1, 30) i;

  insert into public.contact (book_id, group_id, cid, alias, description, avatar_url, favourite)
  select b_servers,
         groups_servers[1 + (i % 5 = 0)::int],
         100000000 + floor(random() * 899999999)::bigint,
         hosts[1 + i % array_length(hosts, 1)] || '-' || lpad((i / array_length(hosts, 1) + 1)::text, 2, '0'),
         case when i % 5 = 0 then 'środowisko testowe' else 'produkcja' end,
         v.avatar_base || 'img/default.png',
         i % 23 = 0
  from generate_series(1, 90) i;

  insert into public.tag_contact (tag_id, contact_id)
  select t_vip, c.id from public.contact c where c.book_id = b_clients and c.id % 6 = 0
  union all
  select t_remote, c.id from public.contact c where c.book_id in (b_clients, b_servers) and c.id % 4 = 1
  union all
  select t_urgent, c.id from public.contact c where c.book_id = b_servers and c.id % 10 = 3;

  insert into public.session (contact_id, user_id, added)
  select c.id, demo, now() - random() * interval '30 days'
  from public.contact c
  cross join generate_series(1, 2)
  where c.book_id in (b_clients, b_servers, b_family)
  order by random()
  limit 60;

  -- The colleague's books: one shared with the demo user personally and locked with a password,
  -- one shared with everyone of the e-mail domain.
  insert into public.book (user_id, name, description, "default", shared, password)
  values (colleague, 'Serwis', 'Komputery serwisowane wspólnie', true, true, v.book_password)
  returning id into b_service;
  insert into public.book_share (book_id, user_id, contact_add, contact_edit, contact_remove)
  values (b_service, demo, true, true, false);
  insert into public.contact (book_id, cid, alias, company, avatar_url, hidden)
  select b_service,
         100000000 + floor(random() * 899999999)::bigint,
         companies[1 + (i * 5) % array_length(companies, 1)] || ' – serwis ' || i,
         companies[1 + (i * 5) % array_length(companies, 1)],
         v.avatar_base || case when i % 2 = 0 then 'img/demo-' || (1 + i % v.avatar_count) || '.png'
                               else 'img/default.png' end,
         i % 13 = 0
  from generate_series(1, 40) i;

  insert into public.book (user_id, name, description, shared, share_user_domain, share_contact_add)
  values (colleague, 'Firma', 'Komputery całej firmy', true, split_part(v.demo_email, '@', 2), true)
  returning id into b_company;
  with g as (
    insert into public."group" (book_id, name)
    values (b_company, 'Dział IT'), (b_company, 'Księgowość')
    returning id)
  select array_agg(id order by id) into groups_company from g;
  insert into public.contact (book_id, group_id, cid, alias, person, avatar_url)
  select b_company,
         groups_company[1 + i % 2],
         100000000 + floor(random() * 899999999)::bigint,
         (array['Dział IT', 'Księgowość'])[1 + i % 2] || ' – stanowisko ' || i,
         first_names[1 + (i * 3) % array_length(first_names, 1)] || ' ' || last_names[1 + i % array_length(last_names, 1)],
         v.avatar_base || 'img/default.png'
  from generate_series(1, 20) i;
end
$$;
