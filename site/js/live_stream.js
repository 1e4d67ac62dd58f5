// The live update stream that the open live pages of one browser share, so
// that however many tabs are open they hold one connection per edition
// between them (over HTTP/1.1 a browser gives a host six, and a stream
// holds its connection as long as it is open).
//
// It runs as a SharedWorker, a port for each page, or as a page's own
// dedicated Worker: there it serves the page that runs it and, through that
// page, the pages that it leads on their BroadcastChannel. Either way it
// speaks to "links" (a port, or the worker's own scope), each carrying the
// messages of one or more pages, told apart by their ids.
//
// From a page: {page, url, join: true, visible, replay, last_id}
//              {page, visible}   {page, replay: true}   {page, leave: true}
// To pages:    {event: {type, data, id}}   (every page of the stream)
//              {to, replay: [events]}     (one page: the state and all since)
//              {status: 'closed'}         (the server refused the stream)
//
// The stream is held while some page that it serves is visible: a hidden
// page has no use for it, and the connection goes back to the browser.
// When a page shows again the stream reopens with the Last-Event-ID of the
// last event, and the server sends what was missed. The stream is read
// through fetch rather than EventSource, which cannot be given that header
// when it is opened anew.

var default_retry_ms = 3000;
// The text of the events kept after the last state, for a page that joins
// late, at most (a change can carry whole tables). Past it the history is
// let go, and the next page that joins gets a fresh stream.
var history_limit_chars = 2 * 1024 * 1024;

var streams = {};

function stream_of(url) {
    if (!streams[url]) {
        streams[url] = {
            url: url,
            pages: [],
            history: [],
            history_chars: 0,
            has_state: false,
            last_id: null,
            retry_ms: default_retry_ms,
            reading: null,
            retry_timer: null,
            refused: false
        };
    }
    return streams[url];
}

function find_page(link, id) {
    for (var url in streams) {
        var pages = streams[url].pages;
        for (var i = 0; i < pages.length; i++) {
            if (pages[i].link === link && pages[i].id === id) {
                return { stream: streams[url], page: pages[i] };
            }
        }
    }
    return null;
}

// ---------------------------------------------------------------------------
// Reading the stream (text/event-stream, lines ending in LF or CRLF)

function parser(on_event) {
    var pending = '';
    var data = [];
    var type = '';
    var id = null;
    function field(line) {
        var colon = line.indexOf(':');
        var name = colon < 0 ? line : line.slice(0, colon);
        var value = colon < 0 ? '' : line.slice(colon + 1).replace(/^ /, '');
        if (name === 'data') {
            data.push(value);
        } else if (name === 'event') {
            type = value;
        } else if (name === 'id' && value.indexOf('\0') < 0) {
            id = value;
        } else if (name === 'retry' && /^\d+$/.test(value)) {
            on_event({ retry: Number(value) });
        }
    }
    function dispatch() {
        if (data.length > 0) {
            on_event({ type: type || 'message', data: data.join('\n'), id: id });
        } else if (id !== null) {
            on_event({ id: id });
        }
        data = [];
        type = '';
        id = null;
    }
    return function take(text) {
        pending += text;
        var end;
        while ((end = pending.indexOf('\n')) >= 0) {
            var line = pending.slice(0, end).replace(/\r$/, '');
            pending = pending.slice(end + 1);
            if (line === '') {
                dispatch();
            } else if (line.charAt(0) !== ':') {
                field(line);
            }
        }
    };
}

function read_body(reader, take) {
    var decoder = new TextDecoder('utf-8');
    function next() {
        return reader.read().then(function (chunk) {
            if (chunk.done) {
                return;
            }
            take(decoder.decode(chunk.value, { stream: true }));
            return next();
        });
    }
    return next();
}

function is_event_stream(response) {
    return response.status === 200 && /^text\/event-stream/i.test(response.headers.get('Content-Type') || '');
}

// What reading a stream through fetch needs of the worker.
var can_read = typeof fetch == 'function' && typeof AbortController == 'function' &&
    typeof TextDecoder == 'function';

function open_stream(stream) {
    if (!can_read) {
        refuse(stream);
        return;
    }
    var aborter = new AbortController();
    // A fresh stream starts with the whole state, until its first event.
    var reading = { aborter: aborter, fresh: !stream.last_id };
    stream.reading = reading;
    // As EventSource does, an empty id is sent as no header at all.
    var headers = stream.last_id ? { 'Last-Event-ID': stream.last_id } : {};
    fetch(stream.url, { headers: headers, cache: 'no-store', credentials: 'same-origin', signal: aborter.signal })
        .then(function (response) {
            if (stream.reading !== reading) {
                return;
            }
            if (!is_event_stream(response) || !response.body) {
                // As EventSource does: an answer that is no stream is final.
                refuse(stream);
                return;
            }
            return read_body(response.body.getReader(), parser(function (event) {
                // What a reading closed meanwhile had read is left.
                if (stream.reading === reading) {
                    take_event(stream, event);
                }
            })).then(function () {
                retry_later(stream, reading);
            });
        })
        .catch(function () {
            retry_later(stream, reading);
        });
}

function close_stream(stream) {
    if (stream.reading) {
        stream.reading.aborter.abort();
        stream.reading = null;
    }
    clear_retry(stream);
}

function clear_retry(stream) {
    if (stream.retry_timer !== null) {
        clearTimeout(stream.retry_timer);
        stream.retry_timer = null;
    }
}

// A stream that ended or broke is opened again, from its last event, unless
// it was closed on purpose meanwhile.
function retry_later(stream, reading) {
    if (stream.reading !== reading) {
        return;
    }
    stream.reading = null;
    stream.retry_timer = setTimeout(function () {
        stream.retry_timer = null;
        hold_if_wanted(stream);
    }, stream.retry_ms);
}

function refuse(stream) {
    stream.reading = null;
    stream.refused = true;
    send_all(stream, { status: 'closed' });
}

// Open while a page of the stream is visible, closed when none is.
function hold_if_wanted(stream) {
    var wanted = !stream.refused && stream.pages.some(function (page) { return page.visible; });
    if (wanted && !stream.reading && stream.retry_timer === null) {
        open_stream(stream);
    } else if (!wanted) {
        close_stream(stream);
    }
}

// A fresh stream: the server starts it with the whole state.
function restart_fresh(stream) {
    close_stream(stream);
    stream.last_id = null;
    hold_if_wanted(stream);
}

// ---------------------------------------------------------------------------
// Events to pages

function take_event(stream, event) {
    if (event.retry !== undefined) {
        stream.retry_ms = event.retry;
        return;
    }
    if (stream.reading) {
        stream.reading.fresh = false;
    }
    if (event.id !== null) {
        stream.last_id = event.id;
    }
    if (event.type === undefined) {
        return;
    }
    // Every event type goes to the pages as it came; a state starts the
    // history that a late page is given.
    if (event.type === 'state') {
        stream.history = [event];
        stream.history_chars = 0;
        stream.has_state = true;
    } else if (stream.has_state) {
        stream.history.push(event);
        stream.history_chars += event.data.length;
        if (stream.history_chars > history_limit_chars) {
            stream.history = [];
            stream.has_state = false;
        }
    }
    send_all(stream, { event: event });
}

// Once to each link, whatever the number of its pages on this stream.
function send_all(stream, message) {
    var links = [];
    for (var i = 0; i < stream.pages.length; i++) {
        if (links.indexOf(stream.pages[i].link) < 0) {
            links.push(stream.pages[i].link);
        }
    }
    for (var j = 0; j < links.length; j++) {
        links[j].postMessage(message);
    }
}

// The state and all since, to a page whose tables may be behind; without
// a state at hand, a fresh stream brings one to every page (unless one is
// on its way already, as when several pages open at once).
function replay_to(stream, page) {
    if (stream.has_state) {
        page.link.postMessage({ to: page.id, replay: stream.history });
    } else if (!state_coming(stream)) {
        restart_fresh(stream);
    }
}

function state_coming(stream) {
    return stream.reading ? stream.reading.fresh : !stream.last_id;
}

// ---------------------------------------------------------------------------
// Messages from pages

function join(link, message) {
    var again = find_page(link, message.page);
    if (again) {
        // A page that joins again (as it tells a new leader of itself) is
        // one page still.
        again.stream.pages.splice(again.stream.pages.indexOf(again.page), 1);
    }
    var stream = stream_of(message.url);
    var page = { link: link, id: message.page, visible: message.visible };
    stream.pages.push(page);
    if (!stream.last_id && message.last_id) {
        // A new leader's worker goes on from the last event that the page
        // had from the worker before it.
        stream.last_id = message.last_id;
    }
    if (stream.refused) {
        // A new page tries again: live updates may be on since.
        stream.refused = false;
    }
    if (message.replay) {
        replay_to(stream, page);
    }
    hold_if_wanted(stream);
}

function leave(found) {
    var pages = found.stream.pages;
    pages.splice(pages.indexOf(found.page), 1);
    hold_if_wanted(found.stream);
}

function take_message(link, message) {
    if (!message || !message.page) {
        return;
    }
    if (message.join) {
        join(link, message);
        return;
    }
    var found = find_page(link, message.page);
    if (!found) {
        return;
    }
    if (message.leave) {
        leave(found);
    } else if (message.replay) {
        replay_to(found.stream, found.page);
    } else if (message.visible !== undefined) {
        found.page.visible = message.visible;
        hold_if_wanted(found.stream);
    }
}

if (typeof SharedWorkerGlobalScope !== 'undefined' && self instanceof SharedWorkerGlobalScope) {
    self.onconnect = function (connection) {
        var port = connection.ports[0];
        port.onmessage = function (message) { take_message(port, message.data); };
    };
} else {
    self.onmessage = function (message) { take_message(self, message.data); };
}
