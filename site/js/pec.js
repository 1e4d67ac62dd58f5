// Odds page: a cell that the odds ticker has coloured keeps its colour for
// 30 seconds after its last change, then takes its own colour again, so the
// colours show what moved lately.
(function () {
    var fade_after_ms = 30000;
    var timers = {};

    function fade_later(cell) {
        window.clearTimeout(timers[cell.id]);
        timers[cell.id] = window.setTimeout(function () {
            cell.style.backgroundColor = '';
        }, fade_after_ms);
    }

    if (!window.MutationObserver) {
        return;
    }
    new MutationObserver(function (changes) {
        for (var i = 0; i < changes.length; i++) {
            var cell = changes[i].target;
            if (cell.id && cell.id.indexOf('td_') == 0 && cell.style.backgroundColor) {
                fade_later(cell);
            }
        }
    }).observe(document.body, { attributes: true, attributeFilter: ['style'], subtree: true });
})();
