// Live score page, after the match tables: tells the page's load check that
// the tables are in (loadscore), hides the matches of the leagues left out in
// the match selection layer, and every 60 seconds takes the match tables of
// a fresh copy of the page in place, showing goals in the goal text box.
var loadscore = document.getElementById('Tableone') ? 1 : 0;
var update_period_ms = 60000;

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

function show_goals(before, after) {
    var lines = [];
    for (var id in after) {
        // A match that kicks off turns "-" into "0-0": no goal.
        if (/^\d+-\d+$/.test(before[id] || '') && before[id] !== after[id]) {
            lines.push(top_labels.goal + ': ' + row_text(document.getElementById(id).parentNode));
        }
    }
    var box = document.getElementById('mivo_showgoaltext');
    if (lines.length == 0 || !box || !goal_box_on) {
        return;
    }
    box.innerHTML = lines.join('<br>');
    box.parentNode.style.display = '';
}

function take_tables(fresh) {
    var before = scores_of(document);
    var names = ['Tableone', 'Tabletwo'];
    for (var i = 0; i < names.length; i++) {
        var now = document.getElementById(names[i]);
        var next = fresh.getElementById(names[i]);
        if (now && next) {
            now.parentNode.replaceChild(document.importNode(next, true), now);
        }
    }
    apply_league_selection();
    show_goals(before, scores_of(document));
    var notice = document.getElementById('show_messagetable');
    if (notice) {
        notice.innerHTML = top_labels.updated + ' ' + new Date().toLocaleTimeString();
    }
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

// The page's notice of the periodic update, in the toolbar's notice cell.
window.addEventListener('load', function () {
    var notice = document.getElementById('show_messagetable');
    if (notice && typeof PagechangeText == 'string') {
        notice.innerHTML = PagechangeText;
    }
});

if (loadscore == 1) {
    window.setInterval(update_tables, update_period_ms);
}
