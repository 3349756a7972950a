-- SPDX-License-Identifier: GPL-3.0-or-later
-- The public bucket "avatar": anyone reads; a signed-in user adds new pictures under img/ (the
-- names the program gives them: img/<number>.<extension>); nothing is replaced or deleted by
-- clients. Size and type limits are the bucket's own.
insert into storage.buckets (id, name, public, file_size_limit, allowed_mime_types)
values ('avatar', 'avatar', true, 5242880,
        array['image/png', 'image/jpeg', 'image/gif', 'video/mp4'])
on conflict (id) do update
  set public = excluded.public,
      file_size_limit = excluded.file_size_limit,
      allowed_mime_types = excluded.allowed_mime_types;

drop policy if exists "avatar read" on storage.objects;
create policy "avatar read" on storage.objects for select to anon, authenticated
  using (bucket_id = 'avatar');

drop policy if exists "avatar upload" on storage.objects;
create policy "avatar upload" on storage.objects for insert to authenticated
  with check (bucket_id = 'avatar' and name ~ '^img/[A-Za-z0-9_-]+\.[A-Za-z0-9]+$');
