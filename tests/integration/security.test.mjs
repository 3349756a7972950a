// SPDX-License-Identifier: GPL-3.0-or-later
// Row rules, book passwords, user lookup and avatar storage of the backend, attacked through the
// REST and storage interfaces with real access tokens of several users of the local stack.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHmac, randomBytes, randomUUID } from 'node:crypto';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { createClient } from '@supabase/supabase-js';

const stack = process.env.VANTREL_TEST_STACK;
if (!stack) throw new Error('VANTREL_TEST_STACK must name the local stack folder');
const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const conf = Object.fromEntries(
  readFileSync(path.join(stack, 'vantrel.conf'), 'utf8')
    .split('\n')
    .map((line) => line.match(/^\s*([^=#;\s]+)\s*=\s*(.*?)\s*$/))
    .filter(Boolean)
    .map((m) => [m[1], m[2]]),
);
const url = conf.backendUrl.replace(/\/+$/, '');
const anonKey = conf.backendAnonKey;
const jwtSecret = readFileSync(path.join(stack, 'secrets/jwt_secret'), 'utf8').trim();

// Every run uses its own addresses and domains, so runs and test files never meet.
const run = `${Date.now().toString(36)}${randomBytes(3).toString('hex')}`;
const domain = `firm-${run}.test`;
const otherDomain = `other-${run}.test`;
const bookPassword = `Pw ${run}`;

function psql(sql) {
  return execFileSync(path.join(root, 'scripts/local-backend'), ['psql', '-X', '-q', '-At', '-v', 'ON_ERROR_STOP=1'], {
    input: sql,
    env: { ...process.env, VANTREL_LOCAL_DIR: stack },
    encoding: 'utf8',
  }).trim();
}

function newClient(accessToken) {
  const options = {
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
    // Realtime is not used; Node 20 has no WebSocket of its own for the client to find.
    realtime: { transport: globalThis.WebSocket ?? class NoWebSocket {} },
  };
  if (accessToken) options.global = { headers: { Authorization: `Bearer ${accessToken}` } };
  return createClient(url, anonKey, options);
}

// A confirmed account made directly in the database, signed in through the auth service.
async function signedInUser(name, emailDomain) {
  const email = `${name}-${run}@${emailDomain}`;
  const password = randomBytes(12).toString('base64url');
  const id = psql(
    `insert into auth.users (email, encrypted_password, email_confirmed_at)
     values ('${email}', extensions.crypt('${password}', extensions.gen_salt('bf', 4)), now()) returning id;`,
  );
  const client = newClient();
  const { data, error } = await client.auth.signInWithPassword({ email, password });
  if (error) throw new Error(`sign-in of ${email} failed: ${error.message}`);
  return { id, email, password, client, session: data.session };
}

function base64url(value) {
  return Buffer.from(JSON.stringify(value)).toString('base64url');
}

// An access token for an account whose address was never confirmed (as a service that lets
// unconfirmed users sign in would issue it).
function unconfirmedUser(name, emailDomain) {
  const email = `${name}-${run}@${emailDomain}`;
  const id = psql(`insert into auth.users (email) values ('${email}') returning id;`);
  const now = Math.floor(Date.now() / 1000);
  const head = base64url({ alg: 'HS256', typ: 'JWT' });
  const body = base64url({
    sub: id, aud: 'authenticated', role: 'authenticated', email, iat: now, exp: now + 600,
    session_id: randomUUID(), is_anonymous: false,
  });
  const signature = createHmac('sha256', jwtSecret).update(`${head}.${body}`).digest('base64url');
  return { id, email, client: newClient(`${head}.${body}.${signature}`) };
}

async function must(promise) {
  const { data, error } = await promise;
  if (error) throw new Error(`fixture step failed: ${error.message}`);
  return data;
}

// Outcomes: 'denied' = the request fails; a number = it succeeds with that many rows.
function assertOutcome(result, expected, name) {
  if (expected === 'denied') {
    assert.ok(result.error, `${name}: expected a refusal, got ${JSON.stringify(result.data)}`);
    return;
  }
  assert.equal(result.error, null, `${name}: ${result.error?.message}`);
  const rows = Array.isArray(result.data) ? result.data.length : result.data === null ? 0 : 1;
  assert.equal(rows, expected, `${name}: rows ${JSON.stringify(result.data)}`);
}

const u = {};
const f = {};

before(async () => {
  u.owner = await signedInUser('owner', domain);
  u.domainUser = await signedInUser('colleague', domain); // shares through the e-mail domain
  u.shareDomain = await signedInUser('partner', domain); // domain user with a personal share too
  u.sharee = await signedInUser('sharee', otherDomain); // personal shares only
  u.stranger = await signedInUser('stranger', otherDomain);
  u.unconfirmed = unconfirmedUser('unconfirmed', domain);
  u.anon = { client: newClient() };

  const owner = u.owner.client;
  const [open] = await must(owner.from('book').insert({
    name: `Open ${run}`, user_id: u.owner.id, shared: true, share_user_domain: domain,
    share_contact_add: false, share_contact_edit: true, share_contact_remove: false,
  }).select());
  const [locked] = await must(owner.from('book').insert({
    name: `Locked ${run}`, user_id: u.owner.id, shared: true, share_user_domain: domain, password: bookPassword,
  }).select());
  const [unshared] = await must(owner.from('book').insert({
    name: `Unshared ${run}`, user_id: u.owner.id, shared: false, share_user_domain: domain,
  }).select());
  const [other] = await must(owner.from('book').insert({ name: `Other ${run}`, user_id: u.owner.id }).select());
  f.open = open.id;
  f.locked = locked.id;
  f.unshared = unshared.id;
  f.other = other.id;
  f.lockedRow = locked;

  await must(owner.from('book_share').insert([
    { book_id: f.open, user_id: u.shareDomain.id, contact_add: true, contact_edit: false, contact_remove: true },
    { book_id: f.open, user_id: u.sharee.id, contact_add: true, contact_edit: true, contact_remove: false },
    { book_id: f.locked, user_id: u.sharee.id, contact_add: true, contact_edit: true, contact_remove: true },
    { book_id: f.unshared, user_id: u.sharee.id, contact_add: true, contact_edit: true, contact_remove: true },
  ]));

  const [groupOpen] = await must(owner.from('group').insert({ book_id: f.open, name: 'Clients' }).select());
  const [groupOther] = await must(owner.from('group').insert({ book_id: f.other, name: 'Elsewhere' }).select());
  f.groupOpen = groupOpen.id;
  f.groupOther = groupOther.id;

  const contact = (book_id, alias, extra = {}) => ({ book_id, alias, cid: 100000000 + Math.floor(Math.random() * 1e8), group_id: null, hidden: false, ...extra });
  const contacts = await must(owner.from('contact').insert([
    contact(f.open, 'visible', { group_id: f.groupOpen }),
    contact(f.open, 'hidden', { hidden: true }),
    contact(f.locked, 'locked'),
    contact(f.unshared, 'unshared'),
    contact(f.other, 'private'),
  ]).select());
  [f.visible, f.hidden, f.lockedContact, f.unsharedContact, f.private] = contacts.map((c) => c.id);

  const [ownerTag] = await must(owner.from('tag').insert({ name: `owner ${run}`, user_id: u.owner.id }).select());
  const [shareeTag] = await must(u.sharee.client.from('tag').insert({ name: `sharee ${run}`, user_id: u.sharee.id }).select());
  f.ownerTag = ownerTag.id;
  f.shareeTag = shareeTag.id;
  await must(owner.from('tag_contact').insert({ tag_id: f.ownerTag, contact_id: f.visible }));
  await must(owner.from('session').insert({ contact_id: f.private, user_id: u.owner.id }));
});

after(async () => {
  psql(`delete from auth.users where email like '%-${run}@%';`);
});

// Each case: who asks, what they do, and the outcome (number of rows, or 'denied').
const cases = [
  // Anonymous callers
  ['anonymous reads settings', 'anon', (c) => c.from('settings').select('name, integer, string').in('name', ['MIN_VERSION', 'CURRENT_VERSION']), 2],
  ...['user', 'book', 'book_share', 'group', 'tag', 'contact', 'tag_contact', 'session',
    'book_list_view', 'book_share_list_view', 'group_list_view', 'contact_list_view',
    'tag_contact_list_view', 'session_list_view'].map((table) =>
    [`anonymous reads ${table}`, 'anon', (c) => c.from(table).select('*'), 'denied']),
  ['anonymous adds a book', 'anon', () => u.anon.client.from('book').insert({ name: 'x', user_id: u.owner.id }).select(), 'denied'],
  ['anonymous writes settings', 'anon', (c) => c.from('settings').update({ integer: 1 }).eq('name', 'MIN_VERSION').select(), 'denied'],
  ['anonymous looks up a user id', 'anon', () => u.anon.client.rpc('find_user_id_by_email', { email: u.owner.email }), 'denied'],
  ['anonymous unlocks a book', 'anon', () => u.anon.client.rpc('unlock_book', { book_id: f.locked, password: bookPassword }), 'denied'],

  // Users are not listable
  ['a user lists user', 'stranger', (c) => c.from('user').select('id, email'), 1],
  ['a user reads another user by e-mail', 'stranger', (c) => c.from('user').select('id').eq('email', u.owner.email), 0],
  ['a user changes their own e-mail in user', 'stranger', (c) => c.from('user').update({ email: u.owner.email }).eq('id', u.stranger.id).select(), 'denied'],
  ['a user changes their own prefix', 'stranger', (c) => c.from('user').update({ connection_url_prefix: 'x://' }).eq('id', u.stranger.id).select(), 1],
  ['a user changes another user\'s prefix', 'stranger', (c) => c.from('user').update({ connection_url_prefix: 'x://' }).eq('id', u.owner.id).select(), 0],
  ['a signed-in user writes settings', 'owner', (c) => c.from('settings').insert({ name: `X${run}`, integer: 1 }).select(), 'denied'],

  // Another user's rows
  ...['book', 'contact', 'group', 'tag', 'tag_contact', 'session', 'book_share',
    'book_list_view', 'group_list_view', 'contact_list_view', 'session_list_view',
    'tag_contact_list_view', 'book_share_list_view'].map((table) =>
    [`a stranger reads ${table}`, 'stranger', (c) => c.from(table).select('*'), 0]),
  ['a stranger renames the owner\'s book', 'stranger', (c) => c.from('book').update({ name: 'mine' }).eq('id', f.open).select(), 0],
  ['a stranger deletes the owner\'s book', 'stranger', (c) => c.from('book').delete().eq('id', f.other).select(), 0],
  ['a stranger changes the owner\'s contact', 'stranger', (c) => c.from('contact').update({ alias: 'mine' }).eq('id', f.private).select(), 0],
  ['a stranger deletes the owner\'s contact', 'stranger', (c) => c.from('contact').delete().eq('id', f.private).select(), 0],
  ['a stranger adds a contact to the owner\'s book', 'stranger', (c) => c.from('contact').insert({ book_id: f.other, cid: 1, alias: 'x' }).select(), 'denied'],
  ['a stranger shares the owner\'s book with themself', 'stranger', (c) => c.from('book_share').insert({ book_id: f.other, user_id: u.stranger.id, contact_add: true }).select(), 'denied'],
  ['a stranger tags the owner\'s contact', 'stranger', async (c) => {
    const [tag] = await must(c.from('tag').insert({ name: `t ${run}`, user_id: u.stranger.id }).select());
    return c.from('tag_contact').insert({ tag_id: tag.id, contact_id: f.private }).select();
  }, 'denied'],
  ['a stranger records a session on the owner\'s contact', 'stranger', (c) => c.from('session').insert({ contact_id: f.private, user_id: u.stranger.id }).select(), 'denied'],
  ['a stranger checks the owner\'s book password', 'stranger', (c) => c.rpc('unlock_book', { book_id: f.locked, password: bookPassword }), (r) => assert.equal(r.data, false)],

  // Spoofed user_id
  ['spoofed user_id on a new book', 'stranger', (c) => c.from('book').insert({ name: 'x', user_id: u.owner.id }).select(), 'denied'],
  ['spoofed user_id on a new tag', 'stranger', (c) => c.from('tag').insert({ name: 'x', user_id: u.owner.id }).select(), 'denied'],
  ['spoofed user_id on a new session', 'sharee', (c) => c.from('session').insert({ contact_id: f.visible, user_id: u.owner.id }).select(), 'denied'],
  ['giving one\'s own book to another user', 'stranger', async (c) => {
    const [book] = await must(c.from('book').insert({ name: `own ${run}`, user_id: u.stranger.id }).select());
    return c.from('book').update({ user_id: u.owner.id }).eq('id', book.id).select();
  }, 'denied'],

  // The owner
  ['the owner sees hidden contacts', 'owner', (c) => c.from('contact').select('id').eq('book_id', f.open), 2],
  ['a contact cannot join a group of another book', 'owner', (c) => c.from('contact').insert({ book_id: f.open, group_id: f.groupOther, cid: 5, alias: 'x' }).select(), 'denied'],
  ['a contact cannot move to a book without its group', 'owner', (c) => c.from('contact').update({ book_id: f.other }).eq('id', f.visible).select(), 'denied'],
  ['the owner reads no password text', 'owner', (c) => c.from('book').select('password, has_password').eq('id', f.locked), (r) => {
    assert.deepEqual(r.data, [{ password: null, has_password: true }]);
  }],
  ['views have no password column', 'owner', (c) => c.from('book_list_view').select('password'), 'denied'],
  ['the owner sees the sharee\'s address in the share list', 'owner', (c) => c.from('book_share_list_view').select('email').eq('book_id', f.locked), (r) => {
    assert.deepEqual(r.data, [{ email: u.sharee.email }]);
  }],

  // Domain sharing
  ['a domain user sees the shared books only', 'domainUser', (c) => c.from('book').select('id').in('id', [f.open, f.locked, f.unshared, f.other]), 2],
  ['a domain user reads the shared book\'s contacts without hidden ones', 'domainUser', (c) => c.from('contact').select('id').eq('book_id', f.open), 1],
  ['a domain user reads a hidden contact by id', 'domainUser', (c) => c.from('contact').select('id').eq('id', f.hidden), 0],
  ['a domain user\'s contact list', 'domainUser', (c) => c.from('contact_list_view').select('id, user_id, tag_id, hidden').eq('user_id', u.domainUser.id), (r) => {
    assert.deepEqual(r.data, [{ id: f.visible, user_id: u.domainUser.id, tag_id: null, hidden: false }]);
  }],
  ['a domain user adds without the add right', 'domainUser', (c) => c.from('contact').insert({ book_id: f.open, cid: 7, alias: 'x' }).select(), 'denied'],
  ['a domain user edits with the edit right', 'domainUser', (c) => c.from('contact').update({ description: 'edited' }).eq('id', f.visible).select(), 1],
  ['a domain user removes without the remove right', 'domainUser', (c) => c.from('contact').delete().eq('id', f.visible).select(), 0],
  ['a domain user edits a hidden contact', 'domainUser', (c) => c.from('contact').update({ alias: 'x' }).eq('id', f.hidden).select(), 0],
  ['a domain user reads the shared book\'s groups', 'domainUser', (c) => c.from('group_list_view').select('id').eq('book_id', f.open), 1],
  ['a domain user renames a group of the shared book', 'domainUser', (c) => c.from('group').update({ name: 'x' }).eq('id', f.groupOpen).select(), 0],
  ['a domain user adds a group to the shared book', 'domainUser', (c) => c.from('group').insert({ book_id: f.open, name: 'x' }).select(), 'denied'],
  ['a domain user renames the shared book', 'domainUser', (c) => c.from('book').update({ name: 'x' }).eq('id', f.open).select(), 0],
  ['a domain user reads the book\'s personal shares', 'domainUser', (c) => c.from('book_share').select('user_id').eq('book_id', f.open), 0],
  ['an unconfirmed address of the domain sees nothing', 'unconfirmed', (c) => c.from('book').select('id').in('id', [f.open, f.locked]), 0],

  // A personal share's rights come before the domain's
  ['personal add right over the domain\'s refusal', 'shareDomain', (c) => c.from('contact').insert({ book_id: f.open, cid: 8, alias: `added ${run}` }).select(), 1],
  ['no personal edit right despite the domain\'s', 'shareDomain', (c) => c.from('contact').update({ alias: 'x' }).eq('id', f.visible).select(), 0],
  ['personal remove right removes', 'shareDomain', async (c) => {
    const [row] = await must(u.owner.client.from('contact').insert({ book_id: f.open, cid: 9, alias: 'to remove' }).select());
    return c.from('contact').delete().eq('id', row.id).select();
  }, 1],
  ['a sharee removes without the remove right', 'sharee', (c) => c.from('contact').delete().eq('id', f.visible).select(), 0],
  ['a sharee deletes a hidden contact', 'shareDomain', (c) => c.from('contact').delete().eq('id', f.hidden).select(), 0],
  ['a sharee moves a contact into their own book', 'sharee', async (c) => {
    const [book] = await must(c.from('book').insert({ name: `mine ${run}`, user_id: u.sharee.id }).select());
    return c.from('contact').update({ book_id: book.id, group_id: null }).eq('id', f.visible).select();
  }, 'denied'],

  // Books not marked shared
  ['a sharee reads a book that is not marked shared', 'sharee', (c) => c.from('book').select('id').eq('id', f.unshared), 0],
  ['a sharee reads its contacts', 'sharee', (c) => c.from('contact').select('id').eq('id', f.unsharedContact), 0],
  ['its share is not listed as shared', 'sharee', (c) => c.from('book_share_list_view').select('book_id').eq('user_id', u.sharee.id).eq('book_shared', true), 2],

  // Tags and sessions of sharees
  ['a sharee tags a visible shared contact', 'sharee', (c) => c.from('tag_contact').insert({ tag_id: f.shareeTag, contact_id: f.visible }).select(), 1],
  ['a sharee uses the owner\'s tag', 'sharee', (c) => c.from('tag_contact').insert({ tag_id: f.ownerTag, contact_id: f.visible }).select(), 'denied'],
  ['a sharee tags a hidden contact', 'sharee', (c) => c.from('tag_contact').insert({ tag_id: f.shareeTag, contact_id: f.hidden }).select(), 'denied'],
  ['a sharee reads the owner\'s tag links', 'sharee', (c) => c.from('tag_contact_list_view').select('name').eq('contact_id', f.visible), (r) => {
    assert.deepEqual(r.data, [{ name: `sharee ${run}` }]);
  }],
  ['a sharee connects to a visible contact', 'sharee', (c) => c.from('session').insert({ contact_id: f.visible, user_id: u.sharee.id }).select(), 1],
  ['a sharee connects to a hidden contact', 'sharee', (c) => c.from('session').insert({ contact_id: f.hidden, user_id: u.sharee.id }).select(), 'denied'],
  ['a sharee sees only their own sessions', 'sharee', (c) => c.from('session_list_view').select('user_id, alias'), (r) => {
    assert.deepEqual(r.data, [{ user_id: u.sharee.id, alias: 'visible' }]);
  }],

  // User lookup
  ['finding a user by exact address', 'owner', (c) => c.rpc('find_user_id_by_email', { email: u.sharee.email }), (r) => assert.equal(r.data, u.sharee.id)],
  ['finding a user needs the exact letter case', 'owner', (c) => c.rpc('find_user_id_by_email', { email: u.sharee.email.toUpperCase() }), (r) => assert.equal(r.data, null)],
  ['finding an unknown address', 'owner', (c) => c.rpc('find_user_id_by_email', { email: `nobody-${run}@${domain}` }), (r) => assert.equal(r.data, null)],
  ['anonymous asks whether an address is registered', 'anon', (c) => c.rpc('is_email_registered', { email: u.owner.email.toUpperCase() }), (r) => assert.equal(r.data, true)],
  ['anonymous asks about an unknown address', 'anon', (c) => c.rpc('is_email_registered', { email: `nobody-${run}@${domain}` }), (r) => assert.equal(r.data, false)],
];

test('row rules', async (t) => {
  for (const [name, who, request, expected] of cases) {
    await t.test(name, async () => {
      const result = await request(u[who].client);
      if (typeof expected === 'function') {
        assert.equal(result.error, null, `${name}: ${result.error?.message}`);
        expected(result);
      } else {
        assertOutcome(result, expected, name);
      }
    });
  }
});

test('state after the attacks', async () => {
  const { data } = await u.owner.client.from('contact').select('id, alias, book_id').in('id', [f.visible, f.hidden, f.private]).order('id');
  assert.deepEqual(data.map((c) => [c.alias, c.book_id]), [['visible', f.open], ['hidden', f.open], ['private', f.other]]);
  const books = await must(u.owner.client.from('book').select('id, name, user_id').in('id', [f.open, f.other]).order('id'));
  assert.deepEqual(books.map((b) => [b.name, b.user_id]), [[`Open ${run}`, u.owner.id], [`Other ${run}`, u.owner.id]]);
  const settings = await must(u.anon.client.from('settings').select('name, integer, string').in('name', ['MIN_VERSION', 'CURRENT_VERSION']).order('name'));
  assert.deepEqual(settings, [
    { name: 'CURRENT_VERSION', integer: 250205, string: '25.02.05' },
    { name: 'MIN_VERSION', integer: 5, string: null },
  ]);
});

test('a locked book opens to a sharee only after unlocking, for that sign-in only', async () => {
  const user = await signedInUser('locker', otherDomain);
  await must(u.owner.client.from('book_share').insert({ book_id: f.locked, user_id: user.id, contact_add: true }));
  const lockedContacts = (client) => client.from('contact').select('id').eq('book_id', f.locked);
  const listed = async (client) => (await must(client.from('contact_list_view').select('id').eq('user_id', user.id))).map((r) => r.id);

  assertOutcome(await lockedContacts(user.client), 0, 'before unlocking');
  assert.deepEqual(await listed(user.client), []);
  assertOutcome(await user.client.from('book').select('id, has_password').eq('id', f.locked), 1, 'the book itself is listed');
  assertOutcome(await user.client.from('contact').insert({ book_id: f.locked, cid: 3, alias: 'x' }).select(), 'denied', 'adding before unlocking');

  for (const wrong of [bookPassword.toLowerCase(), `${bookPassword} `, '', null]) {
    const { data, error } = await user.client.rpc('unlock_book', { book_id: f.locked, password: wrong });
    assert.equal(error, null);
    assert.equal(data, false, `password ${JSON.stringify(wrong)}`);
  }
  assertOutcome(await lockedContacts(user.client), 0, 'after wrong passwords');

  assert.equal((await user.client.rpc('unlock_book', { book_id: f.locked, password: bookPassword })).data, true);
  assertOutcome(await lockedContacts(user.client), 1, 'after unlocking');
  assert.deepEqual(await listed(user.client), [f.lockedContact]);

  // Another sign-in of the same user is a new session: still locked there.
  const second = newClient();
  await must(second.auth.signInWithPassword({ email: user.email, password: user.password }));
  assertOutcome(await lockedContacts(second), 0, 'in another session');
  await second.auth.signOut({ scope: 'local' });

  // Signing out ends the unlock, also for the access token that is still unexpired.
  const oldToken = user.session.access_token;
  await user.client.auth.signOut({ scope: 'local' });
  const stale = await lockedContacts(newClient(oldToken));
  assert.ok(stale.error || stale.data.length === 0, 'the old token no longer opens the book');
  const again = newClient();
  await must(again.auth.signInWithPassword({ email: user.email, password: user.password }));
  assertOutcome(await lockedContacts(again), 0, 'after signing in again');

  // A new password locks the book again for everyone who had unlocked it.
  assert.equal((await again.rpc('unlock_book', { book_id: f.locked, password: bookPassword })).data, true);
  assertOutcome(await lockedContacts(again), 1, 'unlocked again');
  await must(u.owner.client.from('book').update({ password: `${bookPassword}!` }).eq('id', f.locked));
  assertOutcome(await lockedContacts(again), 0, 'after the password changed');
});

test('book passwords: kept when left out, removed by the empty text, never readable', async () => {
  const owner = u.owner.client;
  const [book] = await must(owner.from('book').insert({ name: `Pw ${run}`, user_id: u.owner.id, shared: true, password: 'first' }).select());
  assert.equal(book.password, null);
  assert.equal(book.has_password, true);
  const hasPassword = async () => (await must(owner.from('book').select('has_password').eq('id', book.id)))[0].has_password;

  await must(owner.from('book').update({ name: `Pw2 ${run}` }).eq('id', book.id));
  assert.equal(await hasPassword(), true, 'an update without the password keeps it');
  await must(owner.from('book').update({ has_password: false }).eq('id', book.id));
  assert.equal(await hasPassword(), true, 'has_password cannot be written');
  assert.equal((await owner.rpc('unlock_book', { book_id: book.id, password: 'first' })).data, true);
  await must(owner.from('book').update({ password: '' }).eq('id', book.id));
  assert.equal(await hasPassword(), false, 'the empty text removes it');
  const [plain] = await must(owner.from('book').insert({ name: `NoPw ${run}`, user_id: u.owner.id, password: '' }).select());
  assert.equal(plain.has_password, false);
  const stored = psql(`select count(*) from private.book_password where book_id in (${book.id}, ${plain.id});`);
  assert.equal(stored, '0');
  const hash = psql(`select hash from private.book_password where book_id = ${f.locked};`);
  assert.match(hash, /^\$2[aby]\$/, 'stored as a bcrypt hash');
});

test('avatar storage', async (t) => {
  const png = readFileSync(path.join(root, 'supabase/seed/default-avatar.png'));
  const bucket = (who) => u[who].client.storage.from('avatar');
  const name = `img/${Date.now()}${randomBytes(2).toString('hex')}.png`;
  const storageCases = [
    ['a signed-in user uploads a picture under img/', 'owner', name, png, 'image/png', false, 'stored'],
    ['the same path again', 'stranger', name, png, 'image/png', false, 'refused'],
    ['the same path with upsert', 'owner', name, png, 'image/png', true, 'refused'],
    ['anonymous upload', 'anon', `img/${run}-anon.png`, png, 'image/png', false, 'refused'],
    ['outside img/', 'owner', `other/${run}.png`, png, 'image/png', false, 'refused'],
    ['a folder below img/', 'owner', `img/sub/${run}.png`, png, 'image/png', false, 'refused'],
    ['a path leaving the folder', 'owner', `img/../${run}.png`, png, 'image/png', false, 'refused'],
    ['a web page', 'owner', `img/${run}.html`, Buffer.from('<script>alert(1)</script>'), 'text/html', false, 'refused'],
    ['a picture name with text inside', 'owner', `img/${run}-text.png`, Buffer.from('hello'), 'text/plain', false, 'refused'],
    ['a picture over the size limit', 'owner', `img/${run}-big.png`, Buffer.alloc(6 * 1024 * 1024, 1), 'image/png', false, 'refused'],
  ];
  for (const [label, who, objectPath, bytes, contentType, upsert, expected] of storageCases) {
    await t.test(label, async () => {
      const { error } = await bucket(who).upload(objectPath, bytes, { contentType, upsert });
      if (expected === 'stored') assert.equal(error, null, error?.message);
      else assert.ok(error, `${objectPath} should be refused`);
    });
  }

  await t.test('anyone reads the stored picture and the default one', async () => {
    for (const objectPath of [name, 'img/default.png']) {
      const response = await fetch(`${url}/storage/v1/object/public/avatar/${objectPath}`);
      assert.equal(response.status, 200, objectPath);
      const body = Buffer.from(await response.arrayBuffer());
      if (objectPath === name) assert.ok(body.equals(png));
      else assert.equal(body.subarray(1, 4).toString(), 'PNG');
    }
  });

  await t.test('a user cannot remove or replace a stored picture', async () => {
    await bucket('stranger').remove([name]);
    await bucket('owner').remove([name]);
    await bucket('owner').update(name, Buffer.from('GIF89a'), { contentType: 'image/gif' });
    const response = await fetch(`${url}/storage/v1/object/public/avatar/${name}`);
    assert.equal(response.status, 200);
    assert.ok(Buffer.from(await response.arrayBuffer()).equals(png));
  });
});
