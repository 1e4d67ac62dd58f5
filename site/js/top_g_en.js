// English edition of the live score page's top script: its labels, then the
// common script.
var top_labels = {
    title: 'Select Option',
    goalBox: 'Goal alert box',
    autoUpdate: 'Update scores every 60 seconds',
    autoUpdateLive: 'Update scores live',
    close: 'Close',
    updated: 'Scores updated',
    live: 'Scores are live',
    liveUpdated: ', updated ',
    goal: 'Goal'
};
document.write("<script language='JavaScript' src='js/top_g.js'><\/script>");
