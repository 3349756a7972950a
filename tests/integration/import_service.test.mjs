// SPDX-License-Identifier: GPL-3.0-or-later
// The contact-import service of the local stack, over HTTP as the program calls it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';

const stack = process.env.VANTREL_TEST_STACK;
if (!stack) throw new Error('VANTREL_TEST_STACK must name the local stack folder');
const conf = Object.fromEntries(
  readFileSync(path.join(stack, 'vantrel.conf'), 'utf8')
    .split('\n')
    .map((line) => line.match(/^\s*([^=#;\s]+)\s*=\s*(.*?)\s*$/))
    .filter(Boolean)
    .map((m) => [m[1], m[2]]),
);
const endpoint = `${conf.importServiceUrl.replace(/\/+$/, '')}/contacts.php`;
const token = conf.importServiceToken;

async function upload(content, { auth = `Bearer ${token}`, field = 'uploaded_file', filename = '1739000000000000.csv', language } = {}) {
  const form = new FormData();
  form.append(field, new Blob([content], { type: 'text/csv' }), filename);
  const headers = {};
  if (auth !== null) headers.Authorization = auth;
  if (language) headers['Accept-Language'] = language;
  const response = await fetch(endpoint, { method: 'POST', headers, body: form });
  const text = await response.text();
  let json = null;
  try {
    json = JSON.parse(text);
  } catch {
    // stays null: every reply of the service must be JSON, which the tests check
  }
  return { status: response.status, json, type: response.headers.get('content-type') };
}

test('a real CSV file comes back as contacts in file order', async () => {
  const csv = '\uFEFFCID;Name;Description;Phone\r\n123456789;"Biuro; recepcja";"Pierwsze ""piętro""\r\nokno";555\r\n987654321;Łódź – magazyn;;\r\n';
  const { status, json, type } = await upload(csv);
  assert.equal(status, 200);
  assert.match(type, /^application\/json/);
  assert.equal(json.type, 'success');
  assert.equal(json.filename, '1739000000000000.csv');
  assert.equal(typeof json.message, 'string');
  assert.deepEqual(json.data, [
    { cid: '123456789', name: 'Biuro; recepcja', description: 'Pierwsze "piętro"\r\nokno' },
    { cid: '987654321', name: 'Łódź – magazyn', description: '' },
  ]);
});

test('a big file is read whole', async () => {
  const rows = ['cid,name,description'];
  for (let i = 0; i < 100000; i += 1) rows.push(`${100000000 + i},"Contact, ${i}",Row ${i}`);
  const { status, json } = await upload(rows.join('\n'));
  assert.equal(status, 200);
  assert.equal(json.type, 'success');
  assert.equal(json.data.length, 100000);
  assert.deepEqual(json.data[99999], { cid: '100099999', name: 'Contact, 99999', description: 'Row 99999' });
});

test('the bearer token is checked', async (t) => {
  const cases = [
    ['no Authorization header', null],
    ['a wrong token', 'Bearer wrong-token-1'],
    ['the token with one character changed', `Bearer ${token.slice(0, -1)}${token.endsWith('x') ? 'y' : 'x'}`],
    ['a prefix of the token', `Bearer ${token.slice(0, -1)}`],
    ['the token without the Bearer scheme', token],
    ['an empty bearer', 'Bearer '],
  ];
  for (const [label, auth] of cases) {
    await t.test(label, async () => {
      const { status, json } = await upload('cid,name\n1,A\n', { auth });
      assert.equal(status, 401);
      assert.equal(json.type, 'error');
      assert.ok(!JSON.stringify(json).includes(token), 'the reply never shows the token');
    });
  }
});

test('refusals name the reason and the line of the first bad record', async (t) => {
  const cases = [
    ['empty file', '', /pusty|empty/i],
    ['binary file', Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13]), /UTF-8/],
    ['file in another encoding', Buffer.from('cid,name\n1,\xb3\xf3d\xbc\n', 'latin1'), /UTF-8/],
    ['no cid and name columns', 'id,alias\n1,A\n', /cid.*name/],
    ['cid with letters on line 3', 'cid,name\n1,A\n12b,B\n', /^Line 3:.*cid/],
    ['missing name on line 4', 'cid;name;description\n1;A;x\n\n2;;y\n', /^Line 4:.*name/],
    ['broken quote on line 2', 'cid,name\n1,"A\n2,B\n', /^Line 2:.*quote/],
    ['text after a closing quote on line 2', 'cid,name\n1,"A"B\n', /^Line 2:/],
  ];
  for (const [label, content, message] of cases) {
    await t.test(label, async () => {
      const { status, json } = await upload(content, { language: 'en' });
      assert.equal(status, 200);
      assert.equal(json.type, 'error');
      assert.match(json.message, message);
      assert.equal(json.data, undefined);
    });
  }
  await t.test('Polish is the default language', async () => {
    const { json } = await upload('cid,name\n1,A\n12b,B\n');
    assert.match(json.message, /^Wiersz 3:/);
  });
});

test('a file over the size limit is refused with a message', async () => {
  const big = 'cid,name\n' + '1,'.padEnd(100, 'x').concat('\n').repeat(110000);
  const { status, json } = await upload(big, { language: 'en' });
  assert.equal(status, 200);
  assert.equal(json.type, 'error');
  assert.match(json.message, /too large/);
});

test('the file must come as the part uploaded_file', async () => {
  const { status, json } = await upload('cid,name\n1,A\n', { field: 'file' });
  assert.equal(status, 400);
  assert.equal(json.type, 'error');
  const response = await fetch(endpoint, {
    method: 'POST',
    headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'text/csv' },
    body: 'cid,name\n1,A\n',
  });
  assert.equal(response.status, 400);
  assert.equal((await response.json()).type, 'error');
});
