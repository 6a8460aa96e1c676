// Runs the extension's background script against a stand-in of the browser's
// extension API and checks what it sends to the native host.
// Usage: node webextension_harness.js <background.js>
"use strict";

const assert = require("node:assert/strict");
const fs = require("node:fs");
const vm = require("node:vm");

const source = fs.readFileSync(process.argv[2], "utf8");

// A stand-in of the parts of the API the script uses, recording every call.
function makeBrowser(nativeAnswer) {
  const listeners = { installed: [], menuClicked: [], actionClicked: [] };
  const record = { menus: [], removedAll: 0, sent: [], badges: [] };
  // Objects made inside the script's context are copied into this one, so
  // that they compare by value.
  const copy = (value) => JSON.parse(JSON.stringify(value));
  const event = (list) => ({ addListener: (listener) => list.push(listener) });
  const api = {
    runtime: {
      onInstalled: event(listeners.installed),
      sendNativeMessage: async (host, message) => {
        record.sent.push({ host, message: copy(message) });
        return nativeAnswer(message);
      },
    },
    contextMenus: {
      removeAll: async () => {
        record.removedAll += 1;
        record.menus = [];
      },
      create: (properties) => {
        record.menus.push(copy(properties));
        return properties.id;
      },
      onClicked: event(listeners.menuClicked),
    },
    action: {
      onClicked: event(listeners.actionClicked),
      setBadgeText: async (details) => {
        if (details.text !== "") record.badges.push(copy(details));
      },
      setBadgeBackgroundColor: async () => {},
    },
  };
  return { api, listeners, record };
}

// Loads the script with the API under the given global name ("chrome" for
// the Chromium family, "browser" for Firefox).
function load(globalName, nativeAnswer = () => ({ ok: true })) {
  const browser = makeBrowser(nativeAnswer);
  const context = { setTimeout: () => 0, URL, console };
  context[globalName] = browser.api;
  vm.createContext(context);
  vm.runInContext(source, context, { filename: "background.js" });
  return browser;
}

// Lets the script's promises settle.
const settle = () => new Promise((resolve) => setImmediate(resolve));

const cases = [];
const check = (name, body) => cases.push({ name, body });

for (const globalName of ["chrome", "browser"]) {
  check(`${globalName}: the two menu entries are made at install`, async () => {
    const { listeners, record } = load(globalName);
    assert.equal(listeners.installed.length, 1);
    await listeners.installed[0]({ reason: "install" });
    await settle();
    assert.equal(record.removedAll, 1);
    assert.deepEqual(record.menus.map((m) => [m.id, m.title]), [
      ["mivelo-download", "Scarica con Mivelo"],
      ["mivelo-browse", "Apri nel browser di Mivelo"],
    ]);
    assert.deepEqual(record.menus[0].contexts, ["page", "link", "video", "audio"]);
    assert.deepEqual(record.menus[1].contexts, ["page", "link", "video"]);
  });

  check(`${globalName}: the button sends the tab's address to download`, async () => {
    const { listeners, record } = load(globalName);
    listeners.actionClicked[0]({ id: 7, url: "https://example.org/watch?v=1&t=2#x" });
    await settle();
    assert.deepEqual(record.sent, [
      { host: "com.tarvessin.mivelo", message: { url: "https://example.org/watch?v=1&t=2#x", action: "download" } },
    ]);
    assert.deepEqual(Object.keys(record.sent[0].message), ["url", "action"]);
    assert.deepEqual(record.badges, [{ tabId: 7, text: "✓" }]);
  });

  check(`${globalName}: a tab that is no web page sends nothing`, async () => {
    for (const url of ["chrome://newtab/", "about:blank", "file:///etc/passwd", "javascript:alert(1)", "", undefined]) {
      const { listeners, record } = load(globalName);
      listeners.actionClicked[0]({ id: 2, url });
      await settle();
      assert.deepEqual(record.sent, [], `sent for ${url}`);
      assert.deepEqual(record.badges, [{ tabId: 2, text: "!" }]);
    }
  });

  check(`${globalName}: the menu sends a link to the built-in browser`, async () => {
    const { listeners, record } = load(globalName);
    listeners.menuClicked[0](
      { menuItemId: "mivelo-browse", linkUrl: "http://127.0.0.1:8000/v", pageUrl: "https://site.example/" },
      { id: 4, url: "https://site.example/" });
    await settle();
    assert.deepEqual(record.sent.map((s) => s.message), [{ url: "http://127.0.0.1:8000/v", action: "browse" }]);
  });

  check(`${globalName}: a video's embedded player, else its page`, async () => {
    const rows = [
      [{ mediaType: "video", frameUrl: "https://player.example/embed/9", pageUrl: "https://site.example/a" }, "https://player.example/embed/9"],
      [{ mediaType: "video", srcUrl: "blob:https://site.example/1", pageUrl: "https://site.example/a" }, "https://site.example/a"],
      [{ mediaType: "audio", frameUrl: "about:srcdoc", pageUrl: "https://site.example/b" }, "https://site.example/b"],
      [{ pageUrl: "https://site.example/c" }, "https://site.example/c"],
      [{ linkUrl: "mailto:x@y.example", pageUrl: "https://site.example/d" }, "https://site.example/d"],
    ];
    for (const [info, expected] of rows) {
      const { listeners, record } = load(globalName);
      listeners.menuClicked[0]({ menuItemId: "mivelo-download", ...info }, { id: 1, url: "https://tab.example/" });
      await settle();
      assert.deepEqual(record.sent.map((s) => s.message), [{ url: expected, action: "download" }], JSON.stringify(info));
    }
  });

  check(`${globalName}: another extension's menu entry is left alone`, async () => {
    const { listeners, record } = load(globalName);
    listeners.menuClicked[0]({ menuItemId: "other", pageUrl: "https://site.example/" }, { id: 1 });
    await settle();
    assert.deepEqual(record.sent, []);
  });

  check(`${globalName}: a refusal or a missing host shows the failure`, async () => {
    const answers = [() => ({ ok: false }), () => { throw new Error("host not found"); }, () => undefined, () => ({ ok: "true" })];
    for (const answer of answers) {
      const { listeners, record } = load(globalName, answer);
      listeners.actionClicked[0]({ id: 5, url: "https://example.org/" });
      await settle();
      assert.equal(record.sent.length, 1);
      assert.deepEqual(record.badges, [{ tabId: 5, text: "!" }]);
    }
  });
}

(async () => {
  let failed = 0;
  for (const { name, body } of cases) {
    try {
      await body();
    } catch (error) {
      failed += 1;
      console.error(`FAIL ${name}\n${error.stack}`);
    }
  }
  console.log(`${cases.length - failed} passed, ${failed} failed`);
  process.exit(failed === 0 ? 0 : 1);
})();
