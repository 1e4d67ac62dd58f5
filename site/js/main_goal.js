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

function note_update() {
    var notice = document.getElementById('show_messagetable');
    if (notice) {
        notice.innerHTML = top_labels.updated + ' ' + new Date().toLocaleTimeString();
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

function take_state(state) {
    var fresh = tables_document(state.tables);
    if (!same_layout(state.tables, fresh)) {
        location.reload();
        return;
    }
    window.clearInterval(update_timer);
    update_timer = null;
    take_tables(fresh);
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

function subscribe() {
    var edition = live_editions[location.pathname.replace(/^.*\//, '').toLowerCase()];
    if (!window.EventSource || !edition) {
        return;
    }
    var stream = new EventSource('live/events?edition=' + edition);
    // With the automatic update switched off the page lets events pass; once
    // it is on again, a new stream brings the whole state.
    var behind = false;
    function taking(apply) {
        return function (message) {
            if (!auto_update_on) {
                behind = true;
            } else if (behind) {
                stream.close();
                subscribe();
            } else {
                apply(JSON.parse(message.data));
            }
        };
    }
    stream.addEventListener('state', taking(take_state));
    stream.addEventListener('change', taking(take_change));
    // The server cannot read the upstream page for now: the periodic update
    // goes on until a state comes again.
    stream.addEventListener('stale', function () {
        if (update_timer === null) {
            start_update_cycle();
        }
    });
    stream.onerror = function () {
        // Refused (live updates off) or given up: the periodic update goes on.
        if (stream.readyState == EventSource.CLOSED && update_timer === null) {
            start_update_cycle();
        }
    };
}

// The page's notice of the periodic update, in the toolbar's notice cell.
window.addEventListener('load', function () {
    var notice = document.getElementById('show_messagetable');
    if (notice && typeof PagechangeText == 'string') {
        notice.innerHTML = PagechangeText;
    }
});

if (loadscore == 1) {
    start_update_cycle();
    subscribe();
}
