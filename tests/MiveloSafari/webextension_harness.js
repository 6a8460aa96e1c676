// Runs the extension's background script against a stand-in of the browser's
// extension API and checks what it sends to the native host, and the texts it
// takes from the extension's _locales (beside the script).
// Usage: node webextension_harness.js <background.js>
"use strict";

const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const vm = require("node:vm");

const source = fs.readFileSync(process.argv[2], "utf8");
const localesFolder = path.join(path.dirname(process.argv[2]), "_locales");
const LANGUAGES = ["it", "en"];

// The messages of a language: key → text.
function readMessages(language) {
  const file = JSON.parse(fs.readFileSync(path.join(localesFolder, language, "messages.json"), "utf8"));
  const messages = new Map();
  for (const [key, entry] of Object.entries(file)) {
    messages.set(key, entry.message);
  }
  return messages;
}

// A stand-in of the parts of the API the script uses, recording every call.
// getMessage answers in `language` and, as the browsers do, with "" for a
// key that has no message (recorded as missing).
function makeBrowser(nativeAnswer, language) {
  const messages = readMessages(language);
  const listeners = { installed: [], menuClicked: [], actionClicked: [] };
  const record = { menus: [], removedAll: 0, sent: [], badges: [], titles: [], missingMessages: [] };
  // Objects made inside the script's context are copied into this one, so
  // that they compare by value.
  const copy = (value) => JSON.parse(JSON.stringify(value));
  const event = (list) => ({ addListener: (listener) => list.push(listener) });
  const api = {
    i18n: {
      getMessage: (key) => {
        if (!messages.has(key)) {
          record.missingMessages.push(key);
          return "";
        }
        return messages.get(key);
      },
    },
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
      setTitle: async (details) => {
        record.titles.push(copy(details));
      },
    },
  };
  return { api, listeners, record };
}

// Loads the script with the API under the given global name ("chrome" for
// the Chromium family, "browser" for Firefox), in the browser language.
function load(globalName, nativeAnswer = () => ({ ok: true }), language = "it") {
  const browser = makeBrowser(nativeAnswer, language);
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

// Every message the script asks for by name is in every language, and the
// languages have the same keys.
check("the script's messages are in every language", () => {
  const used = new Set();
  for (const match of source.matchAll(/\b(?:text|getMessage)\(\s*"([^"]+)"\s*\)/g)) {
    used.add(match[1]);
  }
  assert.ok(used.size >= 2, "the script names no messages");
  const keys = LANGUAGES.map((language) => [...readMessages(language).keys()].sort());
  assert.deepEqual(keys[1], keys[0], "the languages differ in their keys");
  for (const language of LANGUAGES) {
    const messages = readMessages(language);
    for (const key of used) {
      assert.ok(messages.get(key), `${language} has no message "${key}"`);
    }
  }
});

const MENU_TITLES = {
  it: ["Scarica con Mivelo", "Apri nel browser di Mivelo"],
  en: ["Download with Mivelo", "Open in Mivelo's browser"],
};

for (const globalName of ["chrome", "browser"]) {
  for (const language of LANGUAGES) {
    check(`${globalName}, ${language}: the two menu entries are made at install`, async () => {
      const { listeners, record } = load(globalName, undefined, language);
      assert.equal(listeners.installed.length, 1);
      await listeners.installed[0]({ reason: "install" });
      await settle();
      assert.equal(record.removedAll, 1);
      assert.deepEqual(record.menus.map((m) => [m.id, m.title]), [
        ["mivelo-download", MENU_TITLES[language][0]],
        ["mivelo-browse", MENU_TITLES[language][1]],
      ]);
      assert.deepEqual(record.menus[0].contexts, ["page", "link", "video", "audio"]);
      assert.deepEqual(record.menus[1].contexts, ["page", "link", "video"]);
      assert.deepEqual(record.missingMessages, []);
    });
  }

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
    const answers = [() => ({ ok: false }), () => { throw new Error("host not found"); }, () => undefined, () => ({ ok: "true" }),
      () => ({ ok: false, error: 5 })];
    for (const answer of answers) {
      const { listeners, record } = load(globalName, answer);
      listeners.actionClicked[0]({ id: 5, url: "https://example.org/" });
      await settle();
      assert.equal(record.sent.length, 1);
      assert.deepEqual(record.badges, [{ tabId: 5, text: "!" }]);
      assert.deepEqual(record.titles, [{ tabId: 5, title: "Scarica con Mivelo" }]);
    }
  });

  // Mivelo's reason stays in the tab's tooltip until the next click, which
  // puts the button's own title back.
  check(`${globalName}: the reason of a refusal is the button's tooltip`, async () => {
    const reason = "Ci sono già troppi indirizzi in attesa della finestra di aggiunta: questo non è stato accettato.";
    const replies = [{ ok: false, error: reason }, { ok: true }];
    const { listeners, record } = load(globalName, () => replies.shift());
    listeners.actionClicked[0]({ id: 6, url: "https://example.org/1" });
    await settle();
    assert.deepEqual(record.badges, [{ tabId: 6, text: "!" }]);
    assert.deepEqual(record.titles, [{ tabId: 6, title: reason }]);
    listeners.actionClicked[0]({ id: 6, url: "https://example.org/2" });
    await settle();
    assert.deepEqual(record.titles, [{ tabId: 6, title: reason }, { tabId: 6, title: "Scarica con Mivelo" }]);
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
