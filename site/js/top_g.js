// Live score page, before the page table: the function selection layer and
// the names that the page calls (optionAselect, select_ssall) or sets
// (optionAdisplay). The simplified and English editions set top_labels and
// then load this file.
var top_labels = window.top_labels || {
    title: '功能選擇',
    goalBox: '進球提示窗',
    autoUpdate: '每60秒自動更新比分',
    close: '關閉',
    updated: '比分已更新',
    goal: '進球'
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
