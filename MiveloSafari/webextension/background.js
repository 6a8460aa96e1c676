// Mivelo's browser extension: a toolbar button and two context-menu entries
// that send the address of a page, a link or a video to Mivelo's native host
// ("com.tarvessin.mivelo"). Each message is {url, action}, where action is
// "download" (analyse and download the page) or "browse" (open it in
// Mivelo's built-in browser); the host answers {ok: true}, or {ok: false}
// with the reason under "error" (Mivelo's store of waiting addresses is full,
// it cannot open its window, …), which the button's tooltip then shows for
// that tab. The extension reads nothing of the pages but the address it
// sends. Its texts are in _locales/<language>/messages.json (Italian unless
// the browser speaks English).
"use strict";

const api = globalThis.browser ?? globalThis.chrome;

const NATIVE_HOST = "com.tarvessin.mivelo";
const MENU_DOWNLOAD = "mivelo-download";
const MENU_BROWSE = "mivelo-browse";
// How long the button shows the outcome of a click.
const BADGE_MILLISECONDS = 2500;

// The text of a message of _locales in the browser's language.
function text(key) {
  return api.i18n.getMessage(key);
}

// Whether the text is an http or https address with a host.
function isWebAddress(text) {
  if (typeof text !== "string" || text.length === 0) {
    return false;
  }
  try {
    const url = new URL(text);
    return (url.protocol === "http:" || url.protocol === "https:") && url.hostname !== "";
  } catch (error) {
    return false;
  }
}

// The address a context-menu click is about: the link when one was clicked,
// else the frame of a video or audio player (an embedded player's page), else
// the page itself.
function addressOfClick(info, tab) {
  const candidates = [];
  if (info.linkUrl) {
    candidates.push(info.linkUrl);
  }
  if (info.mediaType === "video" || info.mediaType === "audio") {
    candidates.push(info.frameUrl);
  }
  candidates.push(info.pageUrl, tab && tab.url);
  return candidates.find(isWebAddress) ?? null;
}

// Shows the outcome of a click on the tab's button for a moment; the reason
// of a refusal stays in its tooltip until the next click.
async function showOutcome(tabId, ok, reason) {
  if (tabId === undefined || tabId < 0 || !api.action) {
    return;
  }
  try {
    await api.action.setTitle({ tabId, title: !ok && reason ? reason : text("downloadWithMivelo") });
    await api.action.setBadgeBackgroundColor({ tabId, color: ok ? "#50fa7b" : "#ff5555" });
    await api.action.setBadgeText({ tabId, text: ok ? "✓" : "!" });
    setTimeout(() => {
      api.action.setBadgeText({ tabId, text: "" }).catch(() => {});
    }, BADGE_MILLISECONDS);
  } catch (error) {
    // The tab went away: nothing to show.
  }
}

// Sends the address to Mivelo; true when the host accepted it.
async function sendToMivelo(url, action, tabId) {
  if (!isWebAddress(url)) {
    await showOutcome(tabId, false);
    return false;
  }
  const message = { url, action: action === "browse" ? "browse" : "download" };
  let ok = false;
  let reason = "";
  try {
    const reply = await api.runtime.sendNativeMessage(NATIVE_HOST, message);
    ok = reply !== null && typeof reply === "object" && reply.ok === true;
    // Mivelo's own words, shown as plain text.
    if (!ok && reply !== null && typeof reply === "object" && typeof reply.error === "string") {
      reason = reply.error;
    }
  } catch (error) {
    // Mivelo's host is not installed for this browser: the settings of
    // Mivelo install it.
    ok = false;
  }
  await showOutcome(tabId, ok, reason);
  return ok;
}

async function createMenus() {
  await api.contextMenus.removeAll();
  api.contextMenus.create({
    id: MENU_DOWNLOAD,
    title: text("downloadWithMivelo"),
    contexts: ["page", "link", "video", "audio"],
  });
  api.contextMenus.create({
    id: MENU_BROWSE,
    title: text("openInMiveloBrowser"),
    contexts: ["page", "link", "video"],
  });
}

api.runtime.onInstalled.addListener(createMenus);

api.contextMenus.onClicked.addListener((info, tab) => {
  if (info.menuItemId !== MENU_DOWNLOAD && info.menuItemId !== MENU_BROWSE) {
    return;
  }
  const action = info.menuItemId === MENU_BROWSE ? "browse" : "download";
  const url = addressOfClick(info, tab);
  sendToMivelo(url, action, tab && tab.id);
});

api.action.onClicked.addListener((tab) => {
  sendToMivelo(tab && tab.url, "download", tab && tab.id);
});
