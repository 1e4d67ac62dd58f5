// Simplified edition of the live score page's top script: its labels, then
// the common script.
var top_labels = {
    title: '功能选择',
    goalBox: '进球提示窗',
    autoUpdate: '每60秒自动更新比分',
    close: '关闭',
    updated: '比分已更新',
    goal: '进球'
};
document.write("<script language='JavaScript' src='js/top_g.js'><\/script>");
