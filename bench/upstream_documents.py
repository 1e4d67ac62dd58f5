#!/usr/bin/env python3
"""Writes the sample upstream documents of the benchmarks into a folder.

The documents are the benchmark's own, in GBK, shaped as the pages expect
them: every marker that a page cuts its region by is there, around match
lists of a size a busy day's pages have. The same documents are written on
every run.

    upstream_documents.py DIR

DIR/score/... stands for the score site (ScoreSiteBase = .../score/),
DIR/odds/... for the odds site (OddsSiteBase = .../odds/).
"""

import pathlib
import random
import sys

TEAMS = ["曼联", "切尔西", "阿森纳", "利物浦", "皇家马德里", "巴塞罗那", "拜仁慕尼黑", "多特蒙德",
         "国际米兰", "尤文图斯", "北京国安", "上海申花", "山东鲁能", "大連實德", "里昂", "阿贾克斯"]
LEAGUES = ["英超", "西甲", "德甲", "意甲", "法甲", "荷甲", "中超", "日职联", "欧冠", "亚冠"]
UPSTREAM_HOST = "score.example.com"  # the bench settings' ScoreSiteHost

rand = random.Random(2007)


def team():
    return rand.choice(TEAMS)


def league():
    return rand.choice(LEAGUES)


def head(title):
    return ("<html>\r\n<head>\r\n"
            "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">\r\n"
            f"<title>{title}</title>\r\n"
            "<link href=\"style.css\" rel=\"stylesheet\" type=\"text/css\">\r\n"
            "<script language=\"JavaScript\">var oldbg='';function bg(o){oldbg=o.style.background;"
            "o.style.background='#FFEEBB';}function nobg(o){o.style.background=oldbg;}</script>\r\n"
            "</head>\r\n<body>\r\n")


def match_rows(count, prefix):
    rows = []
    for n in range(count):
        rows.append(
            f"<tr id='{prefix}{n}' bgcolor='#FFFFFF' height=18 onmouseover='bg(this)' onmouseout='nobg(this)'>"
            f"<td bgcolor=#8F1836><font color=#FFFFFF>{league()}</font></td>"
            f"<td>{rand.randint(10, 23)}:{rand.choice(['00', '15', '30', '45'])}</td>"
            f"<td align=right><a href='match_info/{100000 + n}.htm' target=_blank>{team()}</a></td>"
            f"<td align=center><font color=red>{rand.randint(0, 4)}-{rand.randint(0, 3)}</font></td>"
            f"<td align=left>{team()}</td><td><a href='http://{UPSTREAM_HOST}/odds/{n}.htm'>析</a></td></tr>\r\n")
    return "".join(rows)


def live_page():
    layer = ("<div class='wrap'><div id='optionlayer' style='display:none'><table width=500><tr>"
             + "".join(f"<td><input type=checkbox checked id='l{n}'>{name}</td>" for n, name in enumerate(LEAGUES))
             + f"</tr><tr><td colspan=10><a href='http://{UPSTREAM_HOST}/'>{UPSTREAM_HOST}</a></td></tr>"
             "</table><span>x</span></div></div>\r\n")
    return (head("即时比分") + layer
            + "<table width='100%' id='Tableone'>\r\n" + match_rows(220, "tr1_")
            + "<tr id='theoneover'><td></td></tr></table>\r\n"
            + "<table width='100%' id='Tabletwo'>\r\n" + match_rows(120, "tr2_")
            + "<tr id='thetwoover'><td></td></tr></table>\r\n</body></html>\r\n")


def score_script():
    records = "".join(f"A[{n}]=\"{100000 + n}^{league()}^{team()}^{team()}^{rand.randint(0, 4)}^{rand.randint(0, 3)}\";\r\n"
                      for n in range(340))
    # It opens with the match count, as the demo's does: the live page cuts
    # from "listcount=" to the first ";" of the script.
    return "listcount=340;\r\nvar A=new Array();\r\n" + records + "var loadscore=1;\r\n"


def livescore_xml(count):
    matches = "".join(
        f"<match id=\"{100000 + n}\"><league>{league()}</league><home>{team()}</home><away>{team()}</away>"
        f"<score>{rand.randint(0, 4)}-{rand.randint(0, 3)}</score><state>{rand.randint(-1, 3)}</state></match>\r\n"
        for n in range(count))
    return "<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n<livescore>\r\n" + matches + "</livescore>\r\n"


def results_page(title):
    return (head(title)
            + "<table width='768' border=0><tr><td><img src='images/top.gif'></td></tr></table>\r\n"
            + "<table width='768' border=1 id='results'>\r\n" + match_rows(300, "r_") + "</table>\r\n"
            + f"<table width='768'><tr><td>{UPSTREAM_HOST}</td></tr></table>\r\n</body></html>\r\n")


def print_page():
    return (head("比赛结果咨询 - 赛程表")
            + f"<p>知足球。{UPSTREAM_HOST} 比赛结果咨询</p>\r\n"
            + "<table width='700' border=1>\r\n" + match_rows(160, "p_") + "</table>\r\n"
            + f"<p>版权所有 知足球。 {UPSTREAM_HOST}</p>\r\n</body></html>\r\n")


def match_information(match):
    rows = "".join(f"<tr><td>{minute}'</td><td>{team()}</td><td>进球</td></tr>\r\n" for minute in range(1, 91, 3))
    return (head(f"{team()} VS {team()}")
            + "<embed src='/swf/match_one.swf'><embed src='/swf/match_vs.swf'>\r\n"
            + f"<table width='668' border=0 id='m{match}'>\r\n" + rows + "</table>\r\n"
            + "<table><tr><td>:::相关连接:::</td></tr></table>\r\n</body></html>\r\n")


def goal_scorers(match):
    rows = "".join(f"<tr><td>{team()}</td><td>{rand.randint(1, 90)}'</td></tr>\r\n" for _ in range(20))
    return (head("射手") + "<style>td{font-size:12px}</style>\r\n<table>\r\n" + rows + "</table>\r\n"
            "</body></html>\r\n")


def odds_records(count):
    return "".join(f"{700000 + n} {rand.randint(0, 3)} {rand.randint(60, 120) / 100:.2f} "
                   f"{rand.choice(['0.5', '0.25', '1'])} {rand.randint(60, 120) / 100:.2f}_A_" for n in range(count))


def odds_page():
    rows = "".join(
        f"<tr id='o{700000 + n}' bgcolor=#F1F7FB><td bgcolor=#8F1836>{league()}</td><td>{team()}</td>"
        f"<td id='h{700000 + n}'>{rand.randint(60, 120) / 100:.2f}</td><td>{rand.choice(['半球', '平手', '一球'])}</td>"
        f"<td id='a{700000 + n}'>{rand.randint(60, 120) / 100:.2f}</td><td>{team()}</td></tr>\r\n"
        for n in range(260))
    return (head("即时赔率")
            + "<table><tr><td><font color=red id=\"oddstips\">赔率变化提示</font></td></tr></table>\r\n"
            + "<table width='100%' id='oddstable'>\r\n" + rows + "</table>\r\n"
            + "<div id=htmlpankou></div>\r\n</body></html>\r\n")


def odds_update():
    return ("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\"></head><body>"
            f"<script>parent.document.all.newzt.value=\"{odds_records(40)}\";</script>"
            "</body></html>\r\n")


def documents():
    score = {
        "goal.html": live_page(), "goal_cn.html": live_page(), "goal_en.html": live_page(),
        "js/score.js": score_script(),
        "js/livescore.xml": livescore_xml(340), "js/livescore_all.xml": livescore_xml(900),
        "last.html": results_page("完场比分"), "last_cn.html": results_page("完场比分"),
        "last_en.html": results_page("Results"),
        "data/fixture.htm": results_page("赛程"), "data/fixture_cn.htm": results_page("赛程"),
        "data/fixture_en.htm": results_page("Fixture"),
        "data/mivo_table.htm": print_page(),
    }
    for match in range(100000, 100010):
        score[f"match_info/{match}.htm"] = match_information(match)
        score[f"goalplayer/mivo_{match}.htm"] = goal_scorers(match)
    odds = {"index.html": odds_page(), "i.asp": odds_update()}
    return {**{"score/" + k: v for k, v in score.items()}, **{"odds/" + k: v for k, v in odds.items()}}


def main():
    root = pathlib.Path(sys.argv[1])
    for name, text in documents().items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(text.encode("gbk"))


if __name__ == "__main__":
    main()
