// Live score page, before the page table: the function selection layer and
// the names that the page calls (optionAselect, select_ssall) or sets
// (optionAdisplay). The simplified and English editions set top_labels and
// then load this file. Labels are written as \u escapes: the pages are GBK
// and browsers read their scripts in the page's character set.
var top_labels = window.top_labels || {
    title: '\u529f\u80fd\u9078\u64c7',
    goalBox: '\u9032\u7403\u63d0\u793a\u7a97',
    autoUpdate: '\u6bcf60\u79d2\u81ea\u52d5\u66f4\u65b0\u6bd4\u5206',
    autoUpdateLive: '\u5373\u6642\u66f4\u65b0\u6bd4\u5206',
    close: '\u95dc\u9589',
    updated: '\u6bd4\u5206\u5df2\u66f4\u65b0',
    live: '\u6bd4\u5206\u5373\u6642\u66f4\u65b0\u4e2d',
    liveUpdated: '\uff0c\u66f4\u65b0\u65bc ',
    goal: '\u9032\u7403'
};
var optionAdisplay = 0;
var goal_box_on = true;
var auto_update_on = true;

document.write(
    "<div id='optionAlayer' class='option_layer' style='display:none'>" +
    "<table width='100%' border=0 cellspacing=0 cellpadding=3>" +
    "<tr><th colspan=2>" + top_labels.title + "</th></tr>" +
    "<tr><td><input type='checkbox' id='option_goal_box' checked onclick='goal_box_on=this.checked'></td>" +
    "<td><label for='option_goal_box'>" + top_labels.goalBox + "</label></td></tr>" +
    "<tr><td><input type='checkbox' id='option_auto_update' checked onclick='auto_update_on=this.checked'></td>" +
    "<td><label for='option_auto_update'>" + top_labels.autoUpdate + "</label></td></tr>" +
    "<tr><td colspan=2 align=center><a href='javascript:;' onclick='optionAselect()'>" + top_labels.close + "</a></td></tr>" +
    "</table></div>");

// Shows or hides the function selection layer; showing it hides the match
// selection layer, as the page's own optionselect() does the other way round.
function optionAselect() {
    optionAdisplay = optionAdisplay == 0 ? 1 : 0;
    document.getElementById('optionAlayer').style.display = optionAdisplay == 1 ? '' : 'none';
    if (optionAdisplay == 1) {
        var matchLayer = document.getElementById('optionlayer');
        if (matchLayer) {
            matchLayer.style.display = 'none';
        }
        optiondisplay = 0;
    }
}

// Brings back every hidden match: all leagues selected again.
function select_ssall() {
    var boxes = league_boxes();
    for (var i = 0; i < boxes.length; i++) {
        boxes[i].checked = true;
    }
    apply_league_selection();
}

// The league check boxes of the match selection layer that the live page
// copies from upstream; each box's value is a league number that the match
// rows carry in their lid attribute.
function league_boxes() {
    var layer = document.getElementById('optionlayer');
    return layer ? layer.querySelectorAll("input[type='checkbox']") : [];
}

// Hides the match rows of the leagues not selected and shows their count.
function apply_league_selection() {
    var hidden = {};
    var boxes = league_boxes();
    for (var i = 0; i < boxes.length; i++) {
        hidden[boxes[i].value] = !boxes[i].checked;
    }
    var rows = document.querySelectorAll('tr[lid]');
    var count = 0;
    for (var j = 0; j < rows.length; j++) {
        var hide = hidden[rows[j].getAttribute('lid')] === true;
        rows[j].style.display = hide ? 'none' : '';
        if (hide) {
            count++;
        }
    }
    var counter = document.getElementById('MatchHideNum');
    if (counter) {
        counter.innerHTML = count;
    }
}
