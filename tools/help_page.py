"""The sample help page (samples/help.htm), written by make_assets.py.

The tables are built from the same numbers the game uses, listed once here, so that the page
cannot drift from itself; the prose around them is plain Chinese HTML.
"""

# Points for one landing, by the number of rows it clears at once (14 or more: the last).
SCORES = [150, 400, 750, 1250, 1850, 2550, 3250, 3850, 4550, 5350, 6250, 7250, 8350, 9999]

# Level: (title, fall interval in ms in the normal speed mode)
LEVELS = [
    ("Quib小宝贝", 500),
    ("Quib零售商", 400),
    ("Quib收藏家", 300),
    ("Quib鉴赏师", 200),
    ("Quib木偶师", 100),
    ("不灭的恒星", 100),
]

SPEEDS = [500, 400, 300, 200, 100]


def _score_rows():
    rows = []
    for i, pts in enumerate(SCORES, start=1):
        label = "%d 行" % i if i < len(SCORES) else "%d 行及以上" % i
        rows.append("        <tr><td>%s</td><td class=\"num\">%d</td></tr>" % (label, pts))
    return "\n".join(rows)


def _level_rows():
    rows = []
    for lv, (title, ms) in enumerate(LEVELS):
        lo = lv * 10000
        span = "%d – %d" % (lo, lo + 9999) if lv < len(LEVELS) - 1 else "%d 以上" % lo
        rows.append("        <tr><td class=\"num\">%d</td><td class=\"num\">%s</td><td>%s</td>"
                    "<td class=\"num\">%d 毫秒</td></tr>" % (lv, span, title, ms))
    return "\n".join(rows)


def _speed_rows():
    return "\n".join("        <tr><td>速度等级%d</td><td class=\"num\">%d 毫秒</td></tr>" % (i, ms)
                     for i, ms in enumerate(SPEEDS, start=1))


_TEMPLATE = """<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Vexa 帮助说明</title>
<style>
  :root {
    --ink: #1d2340; --soft: #55608a; --line: #d5daf0; --panel: #f5f7ff;
    --accent: #3f4fb8; --accent2: #7a52d0; --gold: #d8a21c;
  }
  * { box-sizing: border-box; }
  body {
    margin: 0; background: #e9ecf8; color: var(--ink);
    font: 15px/1.75 "Noto Sans CJK SC", "Microsoft YaHei", "PingFang SC", "WenQuanYi Micro Hei",
          "AR PL UMing CN", sans-serif;
  }
  header {
    background: linear-gradient(135deg, #222a6a, #3f4fb8 60%, #6a4cc4);
    color: #fff; padding: 28px 32px 24px; border-bottom: 4px solid #151a42;
  }
  header h1 { margin: 0; font-size: 28px; letter-spacing: 2px; }
  header p { margin: 6px 0 0; color: #d8ddff; }
  nav { background: #151a42; padding: 8px 32px; }
  nav a { color: #b8c2ff; text-decoration: none; margin-right: 18px; font-size: 14px; }
  nav a:hover { color: #fff; }
  main { max-width: 860px; margin: 0 auto; padding: 8px 24px 40px; }
  section {
    background: #fff; border: 1px solid var(--line); border-radius: 10px;
    padding: 6px 24px 18px; margin: 22px 0; box-shadow: 0 2px 6px rgba(30, 40, 100, .08);
  }
  h2 {
    font-size: 20px; color: var(--accent); border-bottom: 2px solid var(--line);
    padding-bottom: 6px; margin: 16px 0 12px;
  }
  h3 { font-size: 16px; color: var(--accent2); margin: 18px 0 6px; }
  table { border-collapse: collapse; width: 100%; margin: 8px 0 6px; }
  th, td { border: 1px solid var(--line); padding: 6px 12px; text-align: left; vertical-align: top; }
  th { background: var(--panel); color: var(--soft); font-weight: bold; }
  tr:nth-child(even) td { background: #fafbff; }
  td.num { font-variant-numeric: tabular-nums; white-space: nowrap; }
  kbd {
    display: inline-block; min-width: 1.6em; padding: 0 6px; margin: 1px 2px;
    font: 13px/1.6 "DejaVu Sans Mono", Consolas, monospace; text-align: center;
    color: #1d2340; background: linear-gradient(#ffffff, #e6e9f6);
    border: 1px solid #aab2d6; border-bottom-width: 3px; border-radius: 5px;
  }
  .note {
    background: #fff8e2; border-left: 4px solid var(--gold); padding: 8px 14px;
    border-radius: 0 6px 6px 0; margin: 12px 0;
  }
  .piece { width: 20px; height: 20px; vertical-align: -3px; margin-right: 6px;
           image-rendering: pixelated; }
  ul { padding-left: 1.4em; }
  footer { text-align: center; color: var(--soft); font-size: 13px; padding: 8px 0 28px; }
</style>
</head>
<body>
<header>
  <h1>Vexa 帮助说明</h1>
  <p>移动、旋转下落的方块，在井中拼满整行，整行即被消去并得分。方块堆到井口时游戏结束。</p>
</header>
<nav>
  <a href="#keys">键盘操作</a><a href="#buttons">按钮</a><a href="#menu">功能菜单</a>
  <a href="#score">计分</a><a href="#levels">星星与等级</a><a href="#advanced">高级方块模式</a>
  <a href="#files">自定义文件</a>
</nav>
<main>

<section id="keys">
  <h2>键盘操作</h2>
  <table>
    <tr><th style="width:38%">按键</th><th>作用</th></tr>
    <tr><td><kbd>←</kbd> 或 小键盘 <kbd>4</kbd></td><td>方块向左移动一格</td></tr>
    <tr><td><kbd>→</kbd> 或 小键盘 <kbd>6</kbd></td><td>方块向右移动一格</td></tr>
    <tr><td><kbd>↓</kbd> 或 小键盘 <kbd>2</kbd></td><td>按住时方块加速下落，松开后恢复原来的速度</td></tr>
    <tr><td><kbd>↑</kbd> 或 小键盘 <kbd>8</kbd></td>
        <td>旋转方块；旋转方向在功能菜单的“旋转方向”中选择，默认为顺时针</td></tr>
    <tr><td><kbd>空格</kbd> 或 <kbd>Ctrl</kbd></td><td>方块直接落到底</td></tr>
  </table>
  <p>功能菜单中的各项也都有快捷键，见下文。</p>
</section>

<section id="buttons">
  <h2>按钮</h2>
  <table>
    <tr><th style="width:38%">按钮</th><th>作用</th></tr>
    <tr><td>开始游戏 <kbd>F2</kbd></td><td>开始新的一局</td></tr>
    <tr><td>暂停/继续 <kbd>F3</kbd></td><td>暂停游戏，再按一次继续</td></tr>
    <tr><td>功能</td><td>打开功能菜单（与在窗口中单击右键相同）</td></tr>
    <tr><td>最小化</td><td>把窗口最小化到任务栏</td></tr>
    <tr><td>关闭 <kbd>Ctrl</kbd>+<kbd>X</kbd></td><td>关闭窗口，退出游戏</td></tr>
  </table>
</section>

<section id="menu">
  <h2>功能菜单（右键菜单）</h2>
  <table>
    <tr><th style="width:38%">菜单项</th><th>说明</th></tr>
    <tr><td>开始新一局 <kbd>F2</kbd></td><td>放弃当前这一局，重新开始</td></tr>
    <tr><td>暂停/继续 <kbd>F3</kbd></td><td>暂停或继续游戏</td></tr>
    <tr><td>消层效果 <kbd>F4</kbd></td><td>打开或关闭整行消去时的效果</td></tr>
    <tr><td>音乐 <kbd>F6</kbd></td><td>打开或关闭背景音乐</td></tr>
    <tr><td>音效 <kbd>F5</kbd></td><td>打开或关闭游戏音效</td></tr>
    <tr><td>高级方块模式</td><td>加入更多种类的方块和三种特殊方块（见下文），只能在两局之间切换</td></tr>
    <tr><td>速度设置</td><td>“正常模式”下速度随得分提高；也可以固定为速度等级1至5中的一级</td></tr>
    <tr><td>旋转方向</td><td>顺时针或逆时针，决定 <kbd>↑</kbd> 键的旋转方向</td></tr>
    <tr><td>帮助说明 <kbd>F1</kbd></td><td>打开本页</td></tr>
    <tr><td>退出游戏</td><td>关闭窗口，退出游戏</td></tr>
  </table>
  <h3>速度设置</h3>
  <p>方块每隔一段时间下落一格，间隔越短，下落越快：</p>
  <table>
    <tr><th style="width:38%">设置</th><th>下落间隔</th></tr>
    <tr><td>正常模式</td><td>随等级变化，从 500 毫秒逐级加快到 100 毫秒（见“星星与等级”）</td></tr>
@speed_rows@
  </table>
</section>

<section id="score">
  <h2>计分</h2>
  <p>每个方块落定后，按这一次同时消去的行数得分，一次消去的行越多，得分越高：</p>
  <table>
    <tr><th style="width:38%">一次消去</th><th>得分</th></tr>
@score_rows@
  </table>
</section>

<section id="levels">
  <h2>星星与等级</h2>
  <ul>
    <li>每得 1000 分点亮一颗星星，一级之内最多十颗。</li>
    <li>每得 10000 分升一级，获得新的称号；在正常模式下，方块也随之下落得更快。</li>
    <li>得分超过 60000 分以后，称号和星星不再变化。</li>
  </ul>
  <table>
    <tr><th>等级</th><th>得分</th><th>称号</th><th>正常模式下落间隔</th></tr>
@level_rows@
  </table>
</section>

<section id="advanced">
  <h2>高级方块模式</h2>
  <p>在功能菜单中选中“高级方块模式”后，下一局起除了普通的四格方块，还会出现五格方块、三格方块以及三种特殊方块。
     这一设置只能在两局之间更改，游戏进行中不能切换。</p>
  <h3><img class="piece" alt="" src="@swatch_fk49@">填充方块</h3>
  <p>按 <kbd>↑</kbd> 键，向正下方的一列射出一个方块：它落在这一列中遇到的第一个已有方块之上，没有方块时落到井底。
     被它填满的整行，在填充方块本身落定时一起消去。</p>
  <h3><img class="piece" alt="" src="@swatch_fk50@">爆破方块</h3>
  <p>按 <kbd>↑</kbd> 键，消去正下方这一列中遇到的第一个已有方块（如果这一列下面有方块的话）。</p>
  <h3><img class="piece" alt="" src="@swatch_fk51@">穿透方块</h3>
  <p>只有一格，能穿过已有的方块：按 <kbd>↓</kbd>、<kbd>←</kbd> 或 <kbd>→</kbd> 时，
     它跳到这个方向上的下一个空格；下方再也没有空格时，它就落定。
     按 <kbd>空格</kbd> 键时，它像普通方块一样直接落下，停在遇到的第一个已有方块之上。</p>
  <div class="note">特殊方块用得好，可以补上难以填满的空洞，或者打通被压住的行。</div>
</section>

<section id="files">
  <h2>自定义文件</h2>
  <p>游戏从启动时的<strong>当前文件夹</strong>读取下列文件（这个帮助页面 help.htm 也在那里）：
     从桌面菜单启动（vexa-launch）时，是 <code>~/.local/share/vexa</code>
     （设置了 <code>XDG_DATA_HOME</code> 时是其中的 <code>vexa</code> 文件夹）；
     在终端里直接运行 vexa 时，是你当时所在的文件夹。
     文件不存在时使用内置的图像，或者不播放音乐：</p>
  <table>
    <tr><th style="width:38%">文件</th><th>用途</th></tr>
    <tr><td>actor.gif</td><td>左侧动画框中播放的动画（GIF 动画，73 × 143 像素最合适）</td></tr>
    <tr><td>back.bmp</td><td>游戏区的背景图（BMP 图像，会拉伸到游戏区大小）</td></tr>
    <tr><td>bg.mp3</td><td>背景音乐（MP3 文件，循环播放，可用 <kbd>F6</kbd> 开关）</td></tr>
  </table>
</section>

</main>
<footer>Vexa · 祝你玩得开心！</footer>
</body>
</html>
"""

HELP_HTML = (_TEMPLATE.replace("@score_rows@", _score_rows())
             .replace("@level_rows@", _level_rows())
             .replace("@speed_rows@", _speed_rows()))
