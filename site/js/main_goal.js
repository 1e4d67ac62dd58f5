// Live score page, after the match tables: tells the page's load check that
// the tables are in (loadscore), hides the matches of the leagues left out in
// the match selection layer, and keeps the match tables up to date, showing
// goals in the goal text box: from the server's live update stream where the
// browser and the server offer it, else every 60 seconds from a fresh copy
// of the page.
var loadscore = document.getElementById('Tableone') ? 1 : 0;
var update_period_ms = 60000;
var update_timer = null;
var table_names = ['Tableone', 'Tabletwo'];

(function wire_league_boxes() {
    var boxes = league_boxes();
    for (var i = 0; i < boxes.length; i++) {
        boxes[i].onclick = apply_league_selection;
    }
})();

// Scores by match row, from the score cells (id sc_ + match number).
function scores_of(root) {
    var scores = {};
    var cells = root.querySelectorAll("td[id^='sc_']");
    for (var i = 0; i < cells.length; i++) {
        scores[cells[i].id] = cells[i].textContent;
    }
    return scores;
}

// The texts of a match row's cells, one blank between them.
function row_text(row) {
    var texts = [];
    for (var i = 0; i < row.cells.length; i++) {
        var text = row.cells[i].textContent.replace(/\s+/g, ' ').trim();
        if (text) {
            texts.push(text);
        }
    }
    return texts.join(' ');
}

// Shows the rows of the score cells `ids` in the goal text box.
function show_goal_cells(ids) {
    var lines = [];
    for (var i = 0; i < ids.length; i++) {
        var cell = document.getElementById(ids[i]);
        if (cell) {
            lines.push(top_labels.goal + ': ' + row_text(cell.parentNode));
        }
    }
    var box = document.getElementById('mivo_showgoaltext');
    if (lines.length == 0 || !box || !goal_box_on) {
        return;
    }
    box.innerHTML = lines.join('<br>');
    box.parentNode.style.display = '';
}

function show_goals(before, after) {
    var ids = [];
    for (var id in after) {
        // A match that kicks off turns "-" into "0-0": no goal.
        if (/^\d+-\d+$/.test(before[id] || '') && before[id] !== after[id]) {
            ids.push(id);
        }
    }
    show_goal_cells(ids);
}

// True while the live update stream keeps the tables, in place of the
// 60-second cycle.
function streaming() {
    return loadscore == 1 && update_timer === null;
}

function set_notice(markup) {
    var notice = document.getElementById('show_messagetable');
    if (notice) {
        notice.innerHTML = markup;
    }
}

function two_digits(n) {
    return (n < 10 ? '0' : '') + n;
}

// HH:MM:SS in the visitor's time, whatever the browser's locale.
function clock_text(time) {
    return two_digits(time.getHours()) + ':' + two_digits(time.getMinutes()) + ':' + two_digits(time.getSeconds());
}

function note_update() {
    var words = streaming() ? top_labels.live + top_labels.liveUpdated : top_labels.updated + ' ';
    set_notice(words + clock_text(new Date()));
}

// The words of the way the tables are kept up to date, on a switch between
// the stream and the 60-second cycle: the automatic update option's label
// and, for the cycle, the page's own notice of it.
function show_update_mode() {
    var label = document.querySelector("label[for='option_auto_update']");
    if (label) {
        label.innerHTML = streaming() ? top_labels.autoUpdateLive : top_labels.autoUpdate;
    }
    if (!streaming() && typeof PagechangeText == 'string') {
        set_notice(PagechangeText);
    }
}

// The page's tables of `names` replaced by those of the document `fresh`.
function replace_tables(fresh, names) {
    for (var i = 0; i < names.length; i++) {
        var now = document.getElementById(names[i]);
        var next = fresh.getElementById(names[i]);
        if (now && next) {
            now.parentNode.replaceChild(document.importNode(next, true), now);
        }
    }
}

function take_tables(fresh) {
    var before = scores_of(document);
    replace_tables(fresh, table_names);
    apply_league_selection();
    show_goals(before, scores_of(document));
    note_update();
}

function update_tables() {
    if (!auto_update_on || !window.fetch) {
        return;
    }
    fetch(location.href, { cache: 'no-store' })
        .then(function (response) { return response.arrayBuffer(); })
        .then(function (bytes) {
            var text = new TextDecoder('gbk').decode(bytes);
            take_tables(new DOMParser().parseFromString(text, 'text/html'));
        })
        .catch(function () {
            // The next period tries again.
        });
}

function start_update_cycle() {
    update_timer = window.setInterval(update_tables, update_period_ms);
    show_update_mode();
}

// ---------------------------------------------------------------------------
// The live update stream: a whole state first, then the changed cells (and
// the tables whose rows changed, whole) with the goals among them.

var live_editions = { 'index.asp': 'tc', 'index_cn.asp': 'sc', 'index_en.asp': 'en' };

// The tables of an event as a document; a table the page does not have
// comes as empty markup.
function tables_document(tables) {
    var markup = '';
    for (var name in tables) {
        markup += tables[name];
    }
    return new DOMParser().parseFromString(markup, 'text/html');
}

// A second table that comes or goes changes the page's layout, which only a
// fresh copy of the page brings.
function same_layout(tables, fresh) {
    for (var name in tables) {
        if (!document.getElementById(name) !== !fresh.getElementById(name)) {
            return false;
        }
    }
    return true;
}

function hide_loading_notice() {
    var loading = document.getElementById('loadpage');
    if (loading) {
        loading.style.display = 'none';
    }
}

function take_state(state) {
    var fresh = tables_document(state.tables);
    if (!same_layout(state.tables, fresh)) {
        location.reload();
        return;
    }
    window.clearInterval(update_timer);
    update_timer = null;
    take_tables(fresh);
    show_update_mode();
    hide_loading_notice();
}

function take_change(change) {
    var fresh = tables_document(change.tables);
    if (!same_layout(change.tables, fresh)) {
        location.reload();
        return;
    }
    replace_tables(fresh, Object.keys(change.tables));
    for (var id in change.cells) {
        var cell = document.getElementById(id);
        if (cell) {
            cell.innerHTML = change.cells[id];
        }
    }
    apply_league_selection();
    show_goal_cells(change.goals);
    note_update();
}

// The 60-second cycle takes the tables again, until a state comes: the
// stream was refused (live updates off) or none is to be had, or the
// server cannot read the upstream page for now (a stale event).
function resume_update_cycle() {
    if (update_timer === null) {
        start_update_cycle();
    }
}

// What the page does with each event type of the stream. The shared stream
// passes on every event as it came, whatever its type.
var live_handlers = { state: take_state, change: take_change, stale: resume_update_cycle };

// ---------------------------------------------------------------------------
// The stream's worker (js/live_stream.js) holds one stream per edition for
// the open pages of the browser: as a SharedWorker where the browser has
// one; else as the dedicated Worker of one page, which leads the others on
// a BroadcastChannel while it holds the Web Lock of the stream, and hands
// the lead on as it closes; else as the page's own. Without workers the
// 60-second cycle goes on.

var live_worker_script = 'js/live_stream.js';

var live_page = {
    id: Math.random().toString(36).slice(2) + Date.now().toString(36),
    url: null,
    send: null,
    // Until the worker's replay (or a whole state) comes, events are left:
    // the tables may be behind them.
    waiting: false,
    // Events let pass while the automatic update was off.
    behind: false,
    last_id: null
};

function page_visible() {
    return document.visibilityState !== 'hidden';
}

function join_stream(replay) {
    live_page.waiting = replay;
    live_page.send({
        page: live_page.id,
        url: live_page.url,
        join: true,
        visible: page_visible(),
        replay: replay,
        last_id: live_page.last_id
    });
}

function ask_replay() {
    live_page.waiting = true;
    live_page.send({ page: live_page.id, replay: true });
}

function take_live_event(event) {
    // The last event this page has seen, for a worker that it comes to lead.
    if (event.id !== null) {
        live_page.last_id = event.id;
    }
    if (!auto_update_on) {
        live_page.behind = true;
        return;
    }
    if (live_page.behind) {
        // On again: the tables are made whole before the next event.
        live_page.behind = false;
        ask_replay();
        return;
    }
    // Only a change needs the tables it was made on.
    if (live_page.waiting && event.type === 'change') {
        return;
    }
    live_page.waiting = false;
    var handler = live_handlers[event.type];
    if (handler) {
        handler(JSON.parse(event.data));
    }
}

function take_replay(events) {
    live_page.waiting = false;
    for (var i = 0; i < events.length; i++) {
        take_live_event(events[i]);
    }
}

// A message of the worker, to this page or to every page of its stream.
function take_worker_message(message) {
    if (message.to && message.to !== live_page.id) {
        return;
    }
    if (message.event) {
        take_live_event(message.event);
    } else if (message.replay) {
        take_replay(message.replay);
    } else if (message.status === 'closed') {
        resume_update_cycle();
    }
}

function connect_shared() {
    var worker;
    try {
        worker = new SharedWorker(live_worker_script);
    } catch (refused) {
        return false;
    }
    worker.onerror = resume_update_cycle;
    worker.port.onmessage = function (message) { take_worker_message(message.data); };
    live_page.send = function (message) { worker.port.postMessage(message); };
    return true;
}

// The page that holds the lock runs the worker: it takes the requests of
// the other pages from the channel to its worker, and the worker's messages
// to the channel. The lock goes to the next page as the leader closes.
function connect_led() {
    var channel = new BroadcastChannel('golvia live ' + live_page.url);
    var worker = null;
    live_page.send = function (message) {
        (worker || channel).postMessage(message);
    };
    channel.onmessage = function (message) {
        var data = message.data;
        if (worker) {
            if (data.page) {
                worker.postMessage(data);
            }
        } else if (data.leader) {
            // A new leader knows nothing of this page yet.
            join_stream(live_page.waiting);
        } else if (!data.page) {
            take_worker_message(data);
        }
    };
    navigator.locks.request(live_page.url, function () {
        worker = new Worker(live_worker_script);
        worker.onmessage = function (message) {
            channel.postMessage(message.data);
            take_worker_message(message.data);
        };
        worker.onerror = function () {
            channel.postMessage({ status: 'closed' });
            resume_update_cycle();
        };
        channel.postMessage({ leader: true });
        join_stream(live_page.waiting);
        // Held for as long as the page is open.
        return new Promise(function () {});
    });
    return true;
}

function connect_own() {
    var worker = new Worker(live_worker_script);
    worker.onerror = resume_update_cycle;
    worker.onmessage = function (message) { take_worker_message(message.data); };
    live_page.send = function (message) { worker.postMessage(message); };
    return true;
}

function connect_worker() {
    if (window.SharedWorker && connect_shared()) {
        return true;
    }
    if (!window.Worker) {
        return false;
    }
    if (window.BroadcastChannel && navigator.locks) {
        return connect_led();
    }
    return connect_own();
}

function subscribe() {
    var edition = live_editions[location.pathname.replace(/^.*\//, '').toLowerCase()];
    if (!edition || !window.URL) {
        return;
    }
    live_page.url = new URL('live/events?edition=' + edition, location.href).href;
    if (!connect_worker()) {
        return;
    }
    join_stream(true);
    // A hidden page needs no stream: the worker holds it while some page
    // of it is visible, and goes on from the last event when one shows.
    document.addEventListener('visibilitychange', function () {
        live_page.send({ page: live_page.id, visible: page_visible() });
    });
    window.addEventListener('pagehide', function () {
        live_page.send({ page: live_page.id, leave: true });
    });
    window.addEventListener('pageshow', function (shown) {
        if (shown.persisted) {
            join_stream(true);
        }
    });
}

// The page's notice of the periodic update, in the toolbar's notice cell,
// unless the stream keeps the tables by then.
window.addEventListener('load', function () {
    if (!streaming() && typeof PagechangeText == 'string') {
        set_notice(PagechangeText);
    }
});

if (loadscore == 1) {
    start_update_cycle();
    subscribe();
}
