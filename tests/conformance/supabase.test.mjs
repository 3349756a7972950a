// SPDX-License-Identifier: GPL-3.0-or-later
// The official JavaScript client against vantrel-server: accounts, table access, functions and
// storage, with the error messages clients rely on. Runs on the stack in $VANTREL_TEST_STACK.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, existsSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { randomBytes } from 'node:crypto';
import { request as httpRequest } from 'node:http';
import { createClient } from '@supabase/supabase-js';

const repo = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const stack = process.env.VANTREL_TEST_STACK;
assert.ok(stack, 'VANTREL_TEST_STACK must name the running local stack');

const conf = Object.fromEntries(
  readFileSync(join(stack, 'vantrel.conf'), 'utf8').split('\n').filter((l) => l.includes('='))
    .map((l) => [l.slice(0, l.indexOf('=')), l.slice(l.indexOf('=') + 1)]));
const url = conf.backendUrl;
const anonKey = conf.backendAnonKey;
const password = 'secret-1';

// Realtime is not used; Node 20 has no WebSocket of its own, so it gets a stand-in class.
const clientOptions = {
  auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
  realtime: { transport: class {} },
};
const newClient = (base = url) => createClient(base, anonKey, clientOptions);
const uniqueEmail = (tag) => `conf-${tag}-${randomBytes(6).toString('hex')}@example.com`;
const claimsOf = (jwt) => JSON.parse(Buffer.from(jwt.split('.')[1], 'base64url').toString());

function psql(sql) {
  const r = spawnSync(join(repo, 'scripts', 'local-backend'), ['psql', '-X', '-q', '-v', 'ON_ERROR_STOP=1', '-c', sql],
    { env: { ...process.env, VANTREL_LOCAL_DIR: stack }, encoding: 'utf8' });
  assert.equal(r.status, 0, `psql failed: ${r.stderr}`);
}

async function mailLink(address, kind) {
  const dir = join(stack, 'mail');
  for (let i = 0; i < 50; i++) {
    const files = existsSync(dir) ? readdirSync(dir).filter((f) => f.endsWith(`-${kind}.eml`)).sort().reverse() : [];
    for (const f of files) {
      const text = readFileSync(join(dir, f), 'utf8');
      if (text.includes(`To: ${address}\r\n`)) {
        const link = text.split(/\r?\n/).find((l) => /^https?:\/\//.test(l));
        assert.ok(link, `no link line in ${f}`);
        return link;
      }
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`no ${kind} mail to ${address}`);
}

function rawRequest(method, path, headers, body) {
  return new Promise((resolve, reject) => {
    const target = new URL(url);
    const req = httpRequest({ host: target.hostname, port: target.port, method, path, headers }, (res) => {
      let data = '';
      res.setEncoding('utf8');
      res.on('data', (c) => { data += c; });
      res.on('end', () => resolve({ status: res.statusCode, body: data }));
    });
    req.on('error', reject);
    req.end(body);
  });
}

async function followLink(link) {
  const res = await fetch(link, { redirect: 'manual' });
  assert.equal(res.status, 303);
  const location = res.headers.get('location');
  const hash = location.includes('#') ? location.slice(location.indexOf('#') + 1) : '';
  return { location, params: new URLSearchParams(hash) };
}

psql(`
create table if not exists public.conformance_note (
  id bigint generated always as identity primary key,
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  title text not null,
  rank int,
  done boolean not null default false,
  created_at timestamptz not null default now());
alter table public.conformance_note enable row level security;
drop policy if exists "conformance own notes" on public.conformance_note;
create policy "conformance own notes" on public.conformance_note for all to authenticated
  using (user_id = (select auth.uid())) with check (user_id = (select auth.uid()));
create or replace function public.conformance_add(a int, b int) returns int language sql immutable as 'select a + b';
create or replace function public.conformance_notes_from(min_rank int default 0) returns setof public.conformance_note
  language sql stable as 'select * from public.conformance_note where coalesce(rank, 0) >= min_rank';
insert into storage.buckets (id, name, public) values ('conformance', 'conformance', true) on conflict do nothing;
drop policy if exists "conformance upload" on storage.objects;
create policy "conformance upload" on storage.objects for insert to authenticated
  with check (bucket_id = 'conformance' and (storage.foldername(name))[1] = (select auth.uid())::text);
drop policy if exists "conformance update" on storage.objects;
create policy "conformance update" on storage.objects for update to authenticated
  using (bucket_id = 'conformance' and (storage.foldername(name))[1] = (select auth.uid())::text);
drop policy if exists "conformance read" on storage.objects;
create policy "conformance read" on storage.objects for select using (bucket_id = 'conformance');
`);

test('accounts, tables, functions and storage through supabase-js', async (t) => {
  const email = uniqueEmail('main');
  const client = newClient();
  let userId;
  let session;

  await t.test('sign-up sends a confirmation and opens no session', async () => {
    const { data, error } = await client.auth.signUp({ email, password });
    assert.equal(error, null);
    assert.equal(data.session, null);
    assert.equal(data.user.email, email);
    assert.ok(data.user.confirmation_sent_at);
    assert.equal(data.user.identities.length, 1);
    userId = data.user.id;
  });

  await t.test('sign-in before confirmation is refused', async () => {
    const { data, error } = await client.auth.signInWithPassword({ email, password });
    assert.equal(data.session, null);
    assert.equal(error.message, 'Email not confirmed');
    assert.equal(error.code, 'email_not_confirmed');
    assert.equal(error.status, 400);
  });

  await t.test('the mailed link confirms and lands on the site with a session', async () => {
    const link = await mailLink(email, 'signup');
    assert.ok(link.startsWith(`${url}/auth/v1/verify?`));
    const { location, params } = await followLink(link);
    assert.ok(location.startsWith(`${url}/#`), location);
    assert.equal(params.get('type'), 'signup');
    assert.equal(params.get('token_type'), 'bearer');
    assert.equal(claimsOf(params.get('access_token')).sub, userId);
    const again = await followLink(link);
    assert.equal(again.params.get('error_code'), 'otp_expired');
  });

  await t.test('a second sign-up of a confirmed address reveals nothing', async () => {
    const { data, error } = await newClient().auth.signUp({ email, password: 'other-password' });
    assert.equal(error, null);
    assert.notEqual(data.user.id, userId);
    assert.deepEqual(data.user.identities, []);
  });

  await t.test('wrong credentials', async () => {
    for (const creds of [{ email, password: 'wrong-password' }, { email: uniqueEmail('nobody'), password }]) {
      const { error } = await client.auth.signInWithPassword(creds);
      assert.equal(error.message, 'Invalid login credentials');
      assert.equal(error.code, 'invalid_credentials');
    }
  });

  await t.test('sign-in gives a session with the expected claims', async () => {
    const { data, error } = await client.auth.signInWithPassword({ email, password });
    assert.equal(error, null);
    session = data.session;
    assert.equal(data.user.id, userId);
    assert.ok(data.user.last_sign_in_at);
    const claims = claimsOf(session.access_token);
    assert.equal(claims.role, 'authenticated');
    assert.equal(claims.aud, 'authenticated');
    assert.equal(claims.email, email);
    assert.equal(claims.aal, 'aal1');
    assert.equal(claims.amr[0].method, 'password');
    assert.equal(claims.is_anonymous, false);
    assert.match(claims.session_id, /^[0-9a-f-]{36}$/);
    assert.equal(claims.exp - claims.iat, 3600);
    const { data: user } = await client.auth.getUser();
    assert.equal(user.user.id, userId);
  });

  await t.test('refresh rotates the refresh token', async () => {
    const { data, error } = await client.auth.refreshSession();
    assert.equal(error, null);
    assert.notEqual(data.session.refresh_token, session.refresh_token);
    assert.equal(claimsOf(data.session.access_token).session_id, claimsOf(session.access_token).session_id);
    session = data.session;
    const bogus = await newClient().auth.refreshSession({ refresh_token: 'not-a-token' });
    assert.equal(bogus.error.message, 'Invalid Refresh Token: Refresh Token Not Found');
  });

  const ids = {};
  await t.test('insert with return, as one object', async () => {
    for (const [title, rank] of [['alpha', 3], ['beta, with comma', 1], ['gamma', null], ['delta', 3]]) {
      const { data, error, status } = await client.from('conformance_note').insert({ title, rank }).select().single();
      assert.equal(error, null);
      assert.equal(status, 201);
      assert.equal(typeof data.id, 'number');
      assert.equal(data.user_id, userId);
      assert.equal(data.title, title);
      assert.match(data.created_at, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?\+00:00$/);
      ids[title] = data.id;
    }
    const minimal = await client.from('conformance_note').insert({ title: 'epsilon', rank: 0 });
    assert.equal(minimal.status, 201);
    assert.equal(minimal.data, null);
  });

  await t.test('reads with filters, orders, ranges and counts', async () => {
    let r = await client.from('conformance_note').select('title, rank').gte('rank', 1)
      .order('rank', { ascending: false }).order('title', { ascending: true });
    assert.equal(r.error, null);
    assert.deepEqual(r.data.map((n) => n.title), ['alpha', 'delta', 'beta, with comma']);

    r = await client.from('conformance_note').select('*').order('rank', { ascending: false, nullsFirst: false });
    assert.equal(r.data.at(-1).title, 'gamma');
    r = await client.from('conformance_note').select('*').order('rank', { ascending: false, nullsFirst: true });
    assert.equal(r.data[0].title, 'gamma');

    r = await client.from('conformance_note').select('*', { count: 'exact' }).in('title', ['alpha', 'beta, with comma']);
    assert.equal(r.count, 2);
    r = await client.from('conformance_note').select('id').is('rank', null).eq('done', false).neq('title', 'x');
    assert.deepEqual(r.data, [{ id: ids.gamma }]);
    r = await client.from('conformance_note').select('title').ilike('title', 'AL*');
    assert.deepEqual(r.data, [{ title: 'alpha' }]);
    r = await client.from('conformance_note').select('title').or('rank.eq.1,title.eq.gamma').order('title');
    assert.deepEqual(r.data.map((n) => n.title), ['beta, with comma', 'gamma']);
    r = await client.from('conformance_note').select('title', { count: 'exact' }).order('id').range(1, 2);
    assert.equal(r.data.length, 2);
    assert.equal(r.count, 5);
    r = await client.from('conformance_note').select('title').eq('title', "alpha' or '1'='1");
    assert.deepEqual(r.data, []);
  });

  await t.test('update and delete', async () => {
    let r = await client.from('conformance_note').update({ done: true, rank: 7 }).eq('id', ids.alpha);
    assert.equal(r.error, null);
    assert.equal(r.status, 204);
    r = await client.from('conformance_note').select('done, rank').eq('id', ids.alpha).single();
    assert.deepEqual(r.data, { done: true, rank: 7 });
    r = await client.from('conformance_note').update({ title: 'renamed' }).eq('id', ids.delta).select();
    assert.equal(r.status, 200);
    assert.equal(r.data[0].title, 'renamed');
    r = await client.from('conformance_note').delete().eq('id', ids.gamma);
    assert.equal(r.status, 204);
    r = await client.from('conformance_note').select('id', { count: 'exact', head: true });
    assert.equal(r.count, 4);
  });

  await t.test('single object requests need exactly one row', async () => {
    const r = await client.from('conformance_note').select('*').eq('title', 'nothing').single();
    assert.equal(r.error.code, 'PGRST116');
    assert.equal(r.status, 406);
    const m = await client.from('conformance_note').select('*').maybeSingle().eq('id', -1);
    assert.equal(m.error, null);
    assert.equal(m.data, null);
  });

  await t.test('functions', async () => {
    let r = await client.rpc('conformance_add', { a: 2, b: 3 });
    assert.equal(r.error, null);
    assert.equal(r.data, 5);
    r = await client.rpc('conformance_notes_from', { min_rank: 1 }).order('rank', { ascending: true }).select('title');
    assert.equal(r.error, null);
    assert.deepEqual(r.data.map((n) => n.title), ['beta, with comma', 'renamed', 'alpha']);
    r = await client.rpc('conformance_missing', { a: 1 });
    assert.equal(r.error.code, 'PGRST202');
    assert.equal(r.status, 404);
  });

  await t.test('errors in the REST shape', async () => {
    let r = await client.from('conformance_note').select('nope');
    assert.equal(r.error.code, '42703');
    assert.equal(r.status, 400);
    r = await client.from('conformance_note"; drop table public.conformance_note; --').select('*');
    assert.equal(r.error.code, 'PGRST205');
    assert.equal(r.status, 404);
    r = await client.from('conformance_note').insert({ title: null });
    assert.equal(r.error.code, '23502');
    assert.equal(r.status, 400);
    r = await client.from('conformance_note').insert({ title: 'x', nope: 1 });
    assert.equal(r.error.code, 'PGRST204');
    r = await client.from('conformance_note').delete().gt('id', 0).eq('title', 'does-not-exist').select();
    assert.deepEqual(r.data, []);
    const anon = newClient();
    r = await anon.from('conformance_note').select('*');
    assert.deepEqual(r.data, []);
    r = await anon.from('conformance_note').insert({ title: 'anon', user_id: userId });
    assert.equal(r.error.code, '42501');
    assert.equal(r.status, 401);
  });

  await t.test('storage: uploads as the caller, public reads', async () => {
    const bucket = client.storage.from('conformance');
    const bytes = Buffer.from('hello from the conformance test\n');
    let r = await bucket.upload(`${userId}/hello.txt`, bytes, { contentType: 'text/plain' });
    assert.equal(r.error, null);
    assert.equal(r.data.path, `${userId}/hello.txt`);
    const blob = new Blob([Uint8Array.from([137, 80, 78, 71, 1, 2, 3])], { type: 'image/png' });
    r = await bucket.upload(`${userId}/img/pic.png`, blob);
    assert.equal(r.error, null);

    const publicUrl = bucket.getPublicUrl(`${userId}/hello.txt`).data.publicUrl;
    assert.equal(publicUrl, `${url}/storage/v1/object/public/conformance/${userId}/hello.txt`);
    let res = await fetch(publicUrl);
    assert.equal(res.status, 200);
    assert.equal(res.headers.get('content-type'), 'text/plain');
    assert.equal(await res.text(), bytes.toString());
    res = await fetch(bucket.getPublicUrl(`${userId}/img/pic.png`).data.publicUrl);
    assert.equal(res.headers.get('content-type'), 'image/png');
    assert.deepEqual([...new Uint8Array(await res.arrayBuffer())], [137, 80, 78, 71, 1, 2, 3]);
    const downloaded = await bucket.download(`${userId}/hello.txt`);
    assert.equal(downloaded.error, null);
    assert.equal(await downloaded.data.text(), bytes.toString());

    r = await bucket.upload(`${userId}/hello.txt`, bytes, { contentType: 'text/plain' });
    assert.equal(r.error.message, 'The resource already exists');
    assert.equal(r.error.statusCode, '409');
    r = await bucket.upload(`${userId}/hello.txt`, Buffer.from('replaced'), { contentType: 'text/plain', upsert: true });
    assert.equal(r.error, null);
    assert.equal(await (await fetch(publicUrl)).text(), 'replaced');

    r = await bucket.upload('someone-else/x.txt', bytes, { contentType: 'text/plain' });
    assert.equal(r.error.statusCode, '403');
    assert.equal(r.error.message, 'new row violates row-level security policy');
    r = await newClient().storage.from('conformance').upload(`${userId}/anon.txt`, bytes, { contentType: 'text/plain' });
    assert.equal(r.error.statusCode, '403');

    res = await fetch(`${url}/storage/v1/object/public/conformance/${userId}/missing.txt`);
    assert.equal(res.status, 400);
    assert.deepEqual(await res.json(), { statusCode: '404', code: 'NoSuchKey', error: 'not_found', message: 'Object not found' });

    // Sent as raw paths: fetch would resolve dot segments before they reach the server.
    for (const path of [`${userId}/../escape.txt`, `${userId}/%2e%2e/escape.txt`, `${userId}%2fescape.txt`, `/${userId}/abs.txt`,
      `${userId}/nul%00.txt`, `${userId}//double.txt`, `${userId}/back%5cslash.txt`]) {
      const res = await rawRequest('POST', `/storage/v1/object/conformance/${path}`,
        { apikey: anonKey, authorization: `Bearer ${session.access_token}`, 'content-type': 'text/plain' }, 'x');
      assert.equal(res.status, 400, path);
      assert.equal(JSON.parse(res.body).code, 'InvalidKey', `${path}: ${res.body}`);
    }
  });

  await t.test('sign-out ends the session', async () => {
    const { error } = await client.auth.signOut();
    assert.equal(error, null);
    const res = await fetch(`${url}/auth/v1/user`, {
      headers: { apikey: anonKey, authorization: `Bearer ${session.access_token}`, 'X-Supabase-Api-Version': '2024-01-01' },
    });
    assert.equal(res.status, 403);
    assert.equal((await res.json()).code, 'session_not_found');
    const r = await newClient().auth.refreshSession({ refresh_token: session.refresh_token });
    assert.ok(r.error);
  });

  await t.test('password recovery lands on the program with a recovery session', async () => {
    const { error } = await client.auth.resetPasswordForEmail(email, { redirectTo: 'vantrel://password/reset' });
    assert.equal(error, null);
    const { location, params } = await followLink(await mailLink(email, 'recovery'));
    assert.ok(location.startsWith('vantrel://password/reset#access_token='), location);
    assert.equal(params.get('type'), 'recovery');

    const recovering = newClient();
    await recovering.auth.setSession({ access_token: params.get('access_token'), refresh_token: params.get('refresh_token') });
    let r = await recovering.auth.updateUser({ password: 'short' });
    assert.equal(r.error.message, 'Password should be at least 6 characters.');
    r = await recovering.auth.updateUser({ password });
    assert.equal(r.error.message, 'New password should be different from the old password.');
    r = await recovering.auth.updateUser({ password: 'secret-2' });
    assert.equal(r.error, null);
    const signIn = await newClient().auth.signInWithPassword({ email, password: 'secret-2' });
    assert.equal(signIn.error, null);

    const unknown = await newClient().auth.resetPasswordForEmail(uniqueEmail('unknown'));
    assert.equal(unknown.error, null);
  });

  await t.test('links never lead to unlisted sites', async () => {
    const other = uniqueEmail('redirect');
    const { error } = await newClient().auth.signUp({ email: other, password, options: { emailRedirectTo: 'https://evil.example/steal' } });
    assert.equal(error, null);
    const { location } = await followLink(await mailLink(other, 'signup'));
    assert.ok(location.startsWith(`${url}/#access_token=`), location);
  });
});

test('hostile requests get a clear 4xx and the server keeps answering', async () => {
  const headers = { apikey: anonKey, 'content-type': 'application/json' };
  const cases = [
    [`${url}/rest/v1/conformance_note`, { method: 'POST', headers, body: '{"title": ' }, 400, 'PGRST102'],
    [`${url}/rest/v1/conformance_note?id=eq.1%27%3B%20drop%20table%20x`, { headers }, 400, '22P02'],
    [`${url}/rest/v1/conformance_note?select=id,(select%201)`, { headers }, 400, 'PGRST100'],
    [`${url}/rest/v1/conformance_note?order=id.sideways`, { headers }, 400, 'PGRST100'],
    [`${url}/rest/v1/conformance_note?limit=-1`, { headers }, 400, 'PGRST100'],
    [`${url}/rest/v1/conformance_note?id=eq.1&or=(id.eq.1`, { headers }, 400, 'PGRST100'],
    [`${url}/rest/v1/conformance_note?%22id%22=eq.1`, { headers }, 400, '42703'],
    [`${url}/rest/v1/conformance_note`, { headers: { ...headers, authorization: 'Bearer e30.e30.' } }, 401, 'PGRST301'],
    [`${url}/rest/v1/conformance_note`, { method: 'PATCH', headers, body: '{"done":true}' }, 400, '21000'],
    [`${url}/rest/v1/conformance_note`, { method: 'POST', headers, body: JSON.stringify({ title: 'x'.repeat(9 * 1024 * 1024) }) }, 413, 'PGRST413'],
  ];
  for (const [target, init, status, code] of cases) {
    const res = await fetch(target, init);
    assert.equal(res.status, status, target);
    const body = await res.json();
    assert.equal(body.code, code, `${target}: ${JSON.stringify(body)}`);
    assert.ok('message' in body && 'details' in body && 'hint' in body);
  }
  const noKey = await fetch(`${url}/rest/v1/conformance_note`);
  assert.equal(noKey.status, 401);
  assert.equal((await noKey.json()).message, 'No API key found in request');
  const badKey = await fetch(`${url}/rest/v1/conformance_note`, { headers: { apikey: 'e30.e30.' } });
  assert.equal((await badKey.json()).message, 'Invalid API key');
  const badAuth = await fetch(`${url}/auth/v1/token?grant_type=password`, { method: 'POST', headers, body: '[1,2' });
  assert.equal(badAuth.status, 400);
  const alive = await fetch(`${url}/rest/v1/settings?select=name`, { headers });
  assert.equal(alive.status, 200);
});

test('with auto-confirm, sign-up signs in and a second sign-up is refused', async () => {
  const work = mkdtempSync(join(tmpdir(), 'vantrel-autoconfirm-'));
  const env = { ...process.env };
  for (const line of readFileSync(join(stack, 'server.env'), 'utf8').split('\n').filter((l) => l.includes('='))) {
    env[line.slice(0, line.indexOf('='))] = line.slice(line.indexOf('=') + 1);
  }
  Object.assign(env, {
    VANTREL_AUTH_AUTOCONFIRM: 'true', VANTREL_SERVER_PORT: '0', VANTREL_SERVER_PORT_FILE: join(work, 'port'),
    VANTREL_SERVER_ACCESS_LOG: '0',
  });
  const binary = readFileSync(join(stack, 'run', 'server.bin'), 'utf8').trim();
  const server = spawn(binary, [], { env, stdio: 'ignore' });
  try {
    let port;
    for (let i = 0; i < 100 && !port; i++) {
      await new Promise((r) => setTimeout(r, 100));
      if (existsSync(join(work, 'port'))) port = readFileSync(join(work, 'port'), 'utf8').trim();
    }
    assert.ok(port, 'the second server did not start');
    const auto = newClient(`http://127.0.0.1:${port}`);
    const email = uniqueEmail('auto');
    let r = await auto.auth.signUp({ email, password });
    assert.equal(r.error, null);
    assert.ok(r.data.session.access_token);
    assert.ok(r.data.user.last_sign_in_at);
    r = await auto.auth.signUp({ email, password });
    assert.equal(r.error.message, 'User already registered');
    assert.equal(r.error.status, 422);
    r = await auto.auth.signUp({ email: uniqueEmail('weak'), password: '12345' });
    assert.equal(r.error.code, 'weak_password');
  } finally {
    server.kill('SIGTERM');
    rmSync(work, { recursive: true, force: true });
  }
});
