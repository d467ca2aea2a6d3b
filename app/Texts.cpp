// The texts a player reads beyond the captions.
#include "Texts.h"

// Supplies the Chinese wording shown to the player: constants for the texts that are fixed, and
// stateless functions that pick or fill in a text from a level, file names or a reason.
const char* const kApplicationTitle = "单机 Vexa";

const char* const kMusicMessage =
    "        未找到bg.mp3音乐文件或者系统未安装音频设备驱动！建议找个在你计算机系统下能正常播放的mp3格式"
    "文件，改名为bg.mp3放在主程序同目录下，问题将得到解决！";

const char* const kHelpMessage =
    "无法打开帮助说明（help.htm）。请确认它在游戏所在的文件夹中，并且系统中有可以打开网页的程序。";

const char* const kIntroduction =
    "这是非常传统经典的游戏，游戏主要控制：\r\r键\t 说 明\r\r←\t 控制方块向左移动，每次\r                 移动一个"
    "单元格\r\r→\t 控制方块向右移动，每次\r                 移动一个单元格\r\r↓\t 使方块加速下落。\r         "
    "高级方块模式中的功能键。\r \rSpace键  使方块直接并且正常\r（Ctrl） 落到画面底部堆积。 \r         （可使穿"
    "透效果实效）\r\r方向键↑ 使方块顺时针90°旋转 \r\r小提示：\r     游戏中消层可获取相应的分数，每得\r1000分"
    "将加1颗星。每 10 颗星提升一个等\r级！速度相应增加！\r\r    更多的功能，帮助。\r            请点击右键，进"
    "入右键菜单！\r\r\r          欢迎使用！版本信息 2.0.0523\r      \r2.0版本主要更新：\r\r   1.增加高级方块模"
    "式.\r   2.优化方块掉落顺序.";

// Level 5 and anything else outside 0..4, negative values included, get the last title.
QString LevelTitle(int level) {
  switch (level) {
    case 0: return QStringLiteral("Quib小宝贝");
    case 1: return QStringLiteral("Quib零售商");
    case 2: return QStringLiteral("Quib收藏家");
    case 3: return QStringLiteral("Quib鉴赏师");
    case 4: return QStringLiteral("Quib木偶师");
    default: return QStringLiteral("不灭的恒星");
  }
}

QString RecordsDamagedMessage(const QString& fileName, const QString& setAsideAs) {
  if (setAsideAs.isEmpty())
    return QStringLiteral(
               "最高纪录文件 %1 已损坏，且无法另存：原文件保持原样，不会被覆盖；本次游戏的纪录只保留到退出游戏为止。")
        .arg(fileName);
  // Both names go in with one call: with chained calls, a %2 inside the file name would itself be
  // replaced by the copy's name.
  return QStringLiteral("最高纪录文件 %1 已损坏：能读出的纪录都已保留，原文件另存为 %2。").arg(fileName, setAsideAs);
}

QString RecordsNotKeptText(TRecords::TNotKept why) {
  switch (why) {
    case TRecords::TNotKept::No: return {};
    case TRecords::TNotKept::Newer:
      return QStringLiteral("纪录文件来自较新版本的游戏，本版本不改动它：纪录只保留到退出游戏为止。");
    case TRecords::TNotKept::DamagedLeft:
      return QStringLiteral("损坏的纪录文件无法另存，未被覆盖：纪录只保留到退出游戏为止。");
    case TRecords::TNotKept::Busy: return QStringLiteral("另一个游戏正占用纪录文件：纪录只保留到退出游戏为止。");
    // Leaves the switch for the general text below; with no default label, a compiler can warn
    // when a new reason has no case.
    case TRecords::TNotKept::Unwritable: break;
  }
  return QStringLiteral("最高纪录无法保存，只保留到退出游戏为止。");
}
