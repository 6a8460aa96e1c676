// Mivelo's page sniffer. Injected at document creation into every frame of
// the pages Mivelo's web views show, in the page's own script world. It
// reports the media addresses the page and its players request to the
// handler "mivelo", the signs of encrypted playback and the files of the
// document's text tracks (its <track> elements) likewise, the link under
// the pointer to "miveloStatus", and defines the page functions
// __miveloScan, __miveloPoke and __miveloContext.
//
// Messages leave through the application's web channel (channelDelivery(),
// of ChannelDelivery.js, injected with this script): the top frame holds
// the channel and delivers to the channel object named after the handler;
// every other frame hands its messages to the top window, which delivers
// them. A page without a handler of that name sends nothing. Where the
// channel lives in a script world of the application's own (the built-in
// browser), the top frame finds none in the page's world; it then hands its
// messages on as window messages, which that world's relay delivers. Everything runs
// inside guards: a failure here never reaches the page's own code.
(function () {
    'use strict';
    if (window.__miveloSniffer) return;
    window.__miveloSniffer = true;

    var EXT = /\.(m3u8|mpd|mp4|m4v|webm|mov|mkv|ogv|flv|m4a|mp3|aac|ogg|opus)(\?|#|$)/i;
    var HINT = /(\.m3u8|\.mpd|videoplayback|\/manifest\b|master\.json|playlist\.json)/i;
    var SEGMENT = /(\.ts|\.m4s|\.aac|init\.mp4|seg[-_]?\d+|chunk[-_]?\d+|frag[-_]?\d+)(\?|#|$)/i;
    var MANIFEST = /\.m3u8|\.mpd/i;
    var MIME = /^(video\/|audio\/|application\/(vnd\.apple\.mpegurl|x-mpegurl|dash\+xml))/i;
    var ACTIVE = /(^|[\s_-])(is-|has-)?(active|current|selected|playing|now-playing)($|[\s_-])/i;
    var HEADINGS = 'h1, h2, h3, h4, h5, h6, [role="heading"], figcaption, [itemprop="name"]';
    var RELAY = '__miveloRelay';
    var HANDLERS = { mivelo: true, miveloStatus: true };

    var isTop = false;
    try { isTop = window === window.top; } catch (e) { isTop = false; }
    var seen = Object.create(null);
    var tracksSaid = Object.create(null);
    var drmSaidAt = 0;
    var hovered = '';

    // --- Posting -----------------------------------------------------------

    // Whether the page's own world holds the channel (else another world's
    // relay delivers the window messages of the top frame).
    var channelHere = false;
    try { channelHere = !!(window.qt && window.qt.webChannelTransport); } catch (e) {}
    // As many as a page's caught media may hold (300 addresses, 60 segment
    // requests) wait for the channel.
    var delivery = channelDelivery(360);

    function deliver(name, body) {
        if (!HANDLERS[name]) return;
        delivery.deliver(name, body);
    }

    function post(name, body) {
        try {
            var message = {};
            message[RELAY] = name;
            message.body = body;
            if (isTop) {
                deliver(name, body);
                if (!channelHere) window.postMessage(message, '*');
            } else {
                window.top.postMessage(message, '*');
            }
        } catch (e) {}
    }

    if (isTop) {
        delivery.connect();
        // Messages of the frames below, handed up. They are not for the page.
        window.addEventListener('message', function (event) {
            try {
                var data = event.data;
                if (!data || typeof data !== 'object' || typeof data[RELAY] !== 'string') return;
                if (channelHere) event.stopImmediatePropagation();
                if (event.source === window) return;
                deliver(data[RELAY], data.body);
            } catch (e) {}
        }, true);
    }

    // --- Reporting media ---------------------------------------------------

    // Whether the address is the poster of a player of this document: a
    // picture, whoever loads it.
    function isPoster(absolute) {
        try {
            var videos = document.getElementsByTagName('video');
            for (var i = 0; i < videos.length; i++) {
                if (videos[i].poster && videos[i].poster === absolute) return true;
            }
        } catch (e) {}
        return false;
    }

    // An address without its fragment, which never leaves the page.
    function unfragmented(absolute) {
        var hash = absolute.indexOf('#');
        return hash < 0 ? absolute : absolute.slice(0, hash);
    }

    // The absolute http or https addresses the document's text tracks name.
    function trackFiles() {
        var files = [];
        try {
            var tracks = document.getElementsByTagName('track');
            for (var i = 0; i < tracks.length; i++) {
                var address = tracks[i].src || '';
                if (/^https?:/i.test(address)) files.push(address);
            }
        } catch (e) {}
        return files;
    }

    // Whether the address is the file of a text track of this document: a
    // subtitle file, whoever loads it and whatever its address looks like.
    function isTrackFile(absolute) {
        var files = trackFiles();
        var address = unfragmented(absolute);
        for (var i = 0; i < files.length; i++) {
            if (unfragmented(files[i]) === address) return true;
        }
        return false;
    }

    function report(address, how, sure, mime) {
        try {
            if (typeof address !== 'string' || !address) return;
            if (/^(blob|data):/i.test(address)) return;
            var url;
            try { url = new URL(address, location.href); } catch (e) { return; }
            if (url.protocol !== 'http:' && url.protocol !== 'https:') return;
            var absolute = url.href;
            if (seen[absolute]) return;
            if (!sure && !EXT.test(url.pathname) && !HINT.test(absolute)) return;
            if (SEGMENT.test(url.pathname) && !MANIFEST.test(url.pathname)) return;
            if (isPoster(absolute) || isTrackFile(absolute)) return;
            seen[absolute] = true;
            post('mivelo', {
                type: 'media',
                url: absolute,
                how: how,
                page: location.href,
                title: document.title || '',
                top: isTop,
                sure: !!sure,
                mime: mime || ''
            });
        } catch (e) {}
    }

    function checkType(address, contentType, how) {
        try {
            if (contentType && MIME.test(contentType))
                report(address, how, true, contentType.split(';')[0].trim());
        } catch (e) {}
    }

    // Resources that the page loads as pictures (images, style sheets'
    // backgrounds, image buttons) or as text tracks are never its videos.
    var PICTURE_INITIATORS = { img: true, image: true, css: true, input: true };

    function reportEntry(entry) {
        try {
            var initiator = entry.initiatorType;
            if (PICTURE_INITIATORS[initiator] || initiator === 'track') return;
            report(entry.name, 'resource', initiator === 'video' || initiator === 'audio', '');
        } catch (e) {}
    }

    // --- Encrypted playback ------------------------------------------------

    function drm(value) {
        try {
            var now = Date.now();
            if (now - drmSaidAt < 2000) return;
            drmSaidAt = now;
            post('mivelo', {
                type: 'drm',
                keySystem: value === undefined || value === null ? '' : String(value),
                page: location.href,
                top: isTop
            });
        } catch (e) {}
    }

    // This engine's media keys do not name their key system; the access
    // object that made them does, so the keys are remembered with it.
    var keySystems = typeof WeakMap === 'function' ? new WeakMap() : null;

    try {
        var Access = window.MediaKeySystemAccess;
        if (keySystems && Access && Access.prototype && typeof Access.prototype.createMediaKeys === 'function') {
            var createMediaKeys = Access.prototype.createMediaKeys;
            Access.prototype.createMediaKeys = function () {
                var access = this;
                var promise = createMediaKeys.apply(this, arguments);
                try {
                    promise.then(function (keys) {
                        try { if (keys && typeof keys === 'object') keySystems.set(keys, access.keySystem); } catch (e) {}
                    }, function () {});
                } catch (e) {}
                return promise;
            };
        }
    } catch (e) {}

    function keySystemOf(keys, fallback) {
        try {
            if (keys.keySystem) return keys.keySystem;
            if (keySystems && keySystems.has(keys)) return keySystems.get(keys) || fallback;
        } catch (e) {}
        return fallback;
    }

    var Media = window.HTMLMediaElement;
    try {
        if (Media && Media.prototype && typeof Media.prototype.setMediaKeys === 'function') {
            var setMediaKeys = Media.prototype.setMediaKeys;
            Media.prototype.setMediaKeys = function (keys) {
                try { if (keys) drm(keySystemOf(keys, 'eme')); } catch (e) {}
                return setMediaKeys.apply(this, arguments);
            };
        }
    } catch (e) {}
    try {
        if (Media && Media.prototype && typeof Media.prototype.webkitSetMediaKeys === 'function') {
            var webkitSetMediaKeys = Media.prototype.webkitSetMediaKeys;
            Media.prototype.webkitSetMediaKeys = function (keys) {
                try { if (keys) drm(keySystemOf(keys, 'com.apple.fps')); } catch (e) {}
                return webkitSetMediaKeys.apply(this, arguments);
            };
        }
    } catch (e) {}
    try {
        document.addEventListener('encrypted', function (event) {
            try { drm(event.initDataType || 'encrypted'); } catch (e) {}
        }, true);
        document.addEventListener('webkitneedkey', function () { drm('com.apple.fps'); }, true);
    } catch (e) {}

    // --- Network watchers --------------------------------------------------

    try {
        if (typeof window.fetch === 'function') {
            var pageFetch = window.fetch;
            window.fetch = function (input) {
                var requested = '';
                try {
                    if (typeof input === 'string') requested = input;
                    else if (input && typeof input.url === 'string') requested = input.url;
                    else if (input && typeof input.href === 'string') requested = input.href;
                    report(requested, 'fetch', false, '');
                } catch (e) {}
                var answer = pageFetch.apply(this, arguments);
                try {
                    answer.then(function (response) {
                        try {
                            checkType((response && response.url) || requested,
                                      response.headers.get('content-type') || '', 'fetch');
                        } catch (e) {}
                    }, function () {});
                } catch (e) {}
                return answer;
            };
        }
    } catch (e) {}

    try {
        var Request = window.XMLHttpRequest;
        if (Request && Request.prototype && typeof Request.prototype.open === 'function') {
            var open = Request.prototype.open;
            Request.prototype.open = function (method, address) {
                try {
                    var xhr = this;
                    var requested = String(address);
                    report(requested, 'xhr', false, '');
                    xhr.addEventListener('readystatechange', function () {
                        try {
                            if (xhr.readyState === 2)
                                checkType(xhr.responseURL || requested, xhr.getResponseHeader('content-type') || '', 'xhr');
                        } catch (e) {}
                    });
                } catch (e) {}
                return open.apply(this, arguments);
            };
        }
    } catch (e) {}

    try {
        var source = Media && Object.getOwnPropertyDescriptor(Media.prototype, 'src');
        if (source && typeof source.set === 'function') {
            Object.defineProperty(Media.prototype, 'src', {
                configurable: true,
                enumerable: source.enumerable,
                get: function () { return source.get.call(this); },
                set: function (value) {
                    try { report(String(value), 'src', true, ''); } catch (e) {}
                    source.set.call(this, value);
                }
            });
        }
    } catch (e) {}

    try {
        var observer = new PerformanceObserver(function (list) {
            try { list.getEntries().forEach(reportEntry); } catch (e) {}
        });
        observer.observe({ type: 'resource', buffered: true });
    } catch (e) {}

    // The application hears of each text-track file once, so that it drops
    // what reached it of that address in other ways (the engine's request
    // for it).
    function tellTracks() {
        var files = trackFiles();
        for (var i = 0; i < files.length; i++) {
            var address = files[i];
            if (tracksSaid[address]) continue;
            tracksSaid[address] = true;
            post('mivelo', { type: 'track', url: address, page: location.href, top: isTop });
        }
    }

    // --- DOM scan ----------------------------------------------------------

    function scan() {
        try { tellTracks(); } catch (e) {}
        try {
            var elements = document.querySelectorAll('video, audio');
            for (var i = 0; i < elements.length; i++) {
                var element = elements[i];
                report(element.currentSrc || element.src || element.getAttribute('src') || '', 'dom', true, '');
            }
        } catch (e) {}
        try {
            var sources = document.querySelectorAll('video source, audio source');
            for (var j = 0; j < sources.length; j++) {
                var source = sources[j];
                report(source.src || source.getAttribute('src') || '', 'dom', true, source.getAttribute('type') || '');
            }
        } catch (e) {}
        try {
            performance.getEntriesByType('resource').forEach(reportEntry);
        } catch (e) {}
    }

    // --- Page functions ----------------------------------------------------

    function metaContent(test) {
        var metas = document.querySelectorAll('meta');
        for (var i = 0; i < metas.length; i++) {
            if (test(metas[i])) return metas[i].getAttribute('content') || '';
        }
        return '';
    }

    function metaNamed(key) {
        return metaContent(function (meta) {
            return meta.getAttribute('property') === key || meta.getAttribute('name') === key;
        });
    }

    window.__miveloScan = function () {
        scan();
        var result = { title: null, thumbnail: null, videos: 0, tracks: [] };
        try {
            var title = metaNamed('og:title');
            if (title) result.title = title;
            else if (document.title) result.title = document.title;
        } catch (e) {}
        try {
            var image = metaNamed('og:image');
            if (image) result.thumbnail = image;
            else {
                var video = document.querySelector('video');
                var poster = video && video.getAttribute('poster');
                if (poster) result.thumbnail = poster;
            }
        } catch (e) {}
        try { result.videos = document.querySelectorAll('video').length; } catch (e) {}
        result.tracks = trackFiles();
        return result;
    };

    window.__miveloPoke = function () {
        var videos;
        try { videos = document.querySelectorAll('video'); } catch (e) { return; }
        for (var i = 0; i < videos.length; i++) {
            try {
                var video = videos[i];
                video.muted = true;
                video.preload = 'auto';
                var playing = video.play();
                if (playing && typeof playing.catch === 'function') playing.catch(function () {});
            } catch (e) {}
        }
    };

    function clean(text) {
        if (text === undefined || text === null) return '';
        return String(text).replace(/\s+/g, ' ').trim();
    }

    function fits(text) {
        return text.length >= 2 && text.length <= 160;
    }

    function shown(element) {
        try {
            var rect = element.getBoundingClientRect();
            return rect.width > 1 && rect.height > 1;
        } catch (e) {
            return false;
        }
    }

    function playerElements() {
        var found = [];
        var candidates = document.querySelectorAll('video, iframe, embed, object');
        for (var i = 0; i < candidates.length; i++) {
            try {
                var rect = candidates[i].getBoundingClientRect();
                if (rect.width >= 160 && rect.height >= 90) found.push(candidates[i]);
            } catch (e) {}
        }
        return found;
    }

    function sameFrame(element, frameAddress) {
        try {
            var address = element.src || element.getAttribute('src') || '';
            var own = new URL(address, document.URL);
            var frame = new URL(frameAddress);
            return own.origin === frame.origin && own.pathname === frame.pathname;
        } catch (e) {
            return false;
        }
    }

    function choosePlayer(frameAddress, mediaAddress, players) {
        var i;
        if (mediaAddress) {
            var media = document.querySelectorAll('video, audio');
            for (i = 0; i < media.length; i++) {
                if (media[i].currentSrc === mediaAddress || media[i].src === mediaAddress) return media[i];
            }
        }
        if (frameAddress) {
            var frames = document.querySelectorAll('iframe, embed, object');
            for (i = 0; i < frames.length; i++) {
                if (sameFrame(frames[i], frameAddress)) return frames[i];
            }
        }
        var best = null;
        var bestArea = -1;
        for (i = 0; i < players.length; i++) {
            var rect = players[i].getBoundingClientRect();
            var area = rect.width * rect.height;
            if (area > bestArea) {
                best = players[i];
                bestArea = area;
            }
        }
        return best;
    }

    function nearLabel(player, players) {
        var current = player;
        for (var level = 0; level < 8; level++) {
            var parent = current.parentElement;
            if (!parent || parent === document.body || parent === document.documentElement) break;
            var holdsAnother = false;
            for (var i = 0; i < players.length; i++) {
                if (players[i] !== player && parent.contains(players[i])) {
                    holdsAnother = true;
                    break;
                }
            }
            if (holdsAnother) break;
            current = parent;
            var headings = current.querySelectorAll(HEADINGS);
            for (var j = 0; j < headings.length; j++) {
                var text = clean(headings[j].textContent);
                if (fits(text) && shown(headings[j])) return text;
            }
        }
        return '';
    }

    function longestLine(element) {
        var lines = String(element.innerText || '').split(/\r\n|\r|\n/);
        var best = '';
        for (var i = 0; i < lines.length; i++) {
            var line = clean(lines[i]);
            if (/[A-Za-z\u00C0-\u00FF]/.test(line) && line.length > best.length) best = line;
        }
        return best;
    }

    function activeLabel(player) {
        var elements = document.querySelectorAll('[aria-current], [aria-selected="true"], [class]');
        for (var i = 0; i < elements.length; i++) {
            var element = elements[i];
            if (element === document.body || element === document.documentElement) continue;
            var current = element.getAttribute('aria-current');
            var selected = element.getAttribute('aria-selected');
            var classes = element.getAttribute('class');
            var marked = (current !== null && current !== 'false') || selected === 'true'
                || (typeof classes === 'string' && ACTIVE.test(classes));
            if (!marked) continue;
            if (player && element.contains(player)) continue;
            if (!shown(element)) continue;
            if (element.closest('header, footer, [role="banner"], [role="contentinfo"], [role="menubar"], select')) continue;
            var listed = !!element.closest('ul, ol, [role="list"], [role="listbox"], [role="tablist"]');
            if (!listed && element.parentElement) {
                var siblings = element.parentElement.children;
                var alike = 0;
                for (var j = 0; j < siblings.length; j++) {
                    if (siblings[j].tagName === element.tagName) alike++;
                }
                listed = alike >= 2;
            }
            if (!listed) continue;
            var name = '';
            var titled = element.querySelector('h1, h2, h3, h4, h5, h6, [class*="title" i]');
            if (titled) name = clean(titled.textContent);
            if (!titled || !fits(name)) name = longestLine(element);
            if (fits(name)) return name;
        }
        return '';
    }

    window.__miveloContext = function (frameAddress, mediaAddress) {
        try {
            var players = playerElements();
            var player = choosePlayer(frameAddress ? String(frameAddress) : '',
                                      mediaAddress ? String(mediaAddress) : '', players);
            var heading = '';
            var titles = document.querySelectorAll('h1');
            for (var i = 0; i < titles.length; i++) {
                var text = clean(titles[i].textContent);
                if (fits(text) && shown(titles[i])) {
                    heading = text;
                    break;
                }
            }
            return {
                near: player ? nearLabel(player, players) : '',
                heading: heading,
                active: activeLabel(player),
                player: player ? clean(player.getAttribute('title') || player.getAttribute('aria-label') || '') : '',
                page: clean(document.title),
                site: clean(metaContent(function (meta) { return meta.getAttribute('property') === 'og:site_name'; })),
                players: players.length
            };
        } catch (e) {
            return null;
        }
    };

    // --- Link under the pointer --------------------------------------------

    function hover(link) {
        if (link === hovered) return;
        hovered = link;
        post('miveloStatus', { link: link });
    }

    try {
        document.addEventListener('mouseover', function (event) {
            try {
                var target = event.target;
                var anchor = target && typeof target.closest === 'function' ? target.closest('a[href]') : null;
                var link = anchor ? String(anchor.href || '') : '';
                if (/^javascript:/i.test(link)) link = '';
                hover(link);
            } catch (e) {}
        }, true);
        document.addEventListener('mouseout', function (event) {
            try { if (!event.relatedTarget) hover(''); } catch (e) {}
        }, true);
    } catch (e) {}

    // --- Scans while the document lives ------------------------------------

    try {
        document.addEventListener('DOMContentLoaded', scan);
        setInterval(scan, 1500);
    } catch (e) {}
})();
