// Simplified edition of the live score page's top script: its labels, then
// the common script.
var top_labels = {
    title: '\u529f\u80fd\u9009\u62e9',
    goalBox: '\u8fdb\u7403\u63d0\u793a\u7a97',
    autoUpdate: '\u6bcf60\u79d2\u81ea\u52a8\u66f4\u65b0\u6bd4\u5206',
    autoUpdateLive: '\u5373\u65f6\u66f4\u65b0\u6bd4\u5206',
    close: '\u5173\u95ed',
    updated: '\u6bd4\u5206\u5df2\u66f4\u65b0',
    live: '\u6bd4\u5206\u5373\u65f6\u66f4\u65b0\u4e2d',
    liveUpdated: '\uff0c\u66f4\u65b0\u4e8e ',
    goal: '\u8fdb\u7403'
};
document.write("<script language='JavaScript' src='js/top_g.js'><\/script>");
