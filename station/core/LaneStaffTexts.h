#pragma once
// The lane's lines and questions that ask the staff at the scale to do
// something, kept in one place so that whoever reads the screen for them (a
// person, a log reader, the lane's tests) reads the same words the lane
// writes. Patterns with %1 take the lane's letter (LaneControl::text).

#include <QString>

namespace Station {

// A truck admitted behind a truck of an earlier visit that still holds the load.
inline constexpr char BehindWeighedTruckText[] = " 暂不过磅: 地磅%1上已过磅车辆";
inline constexpr char BehindUnweighedTruckText[] = " 暂不过磅: 地磅%1上未过磅车辆";
inline const QString WaitForEarlierTruckText = QStringLiteral("尚未下磅,请等其下磅后再过磅;如");
inline constexpr char EarlierTruckDownText[] = "仍在磅上,请按下%1磅让其下磅;如";
inline const QString ClearTwiceIfLeftText = QStringLiteral("已离开地磅,请按清清空本车道后再按一次清");
// A truck admitted while the scale carries a load that no truck of the lane holds.
inline constexpr char BehindUnknownLoadText[] =
    " 暂不过磅: 地磅%1上有重量,但不是已登记车辆的;请等该车下磅后再过磅,或按下%1磅让其下磅";
// The same, where the truck let on was cleared at its open barrier before: the load may be its own.
inline constexpr char MaybeItsOwnLoadText[] = " 暂不过磅: 地磅%1上有重量,可能是该车正在上磅;";
// … and the truck let on may be that load after all (it came on unseen).
inline constexpr char TypeItselfIfOnText[] = ";如磅上即是本车,请用改车牌输入本车车牌";
// 下磅 for the lane's truck before it came on, read at another camera since: no barrier opened.
inline constexpr char NotOnScaleDownText[] =
    " 尚未上磅,已在其他摄像头前识别,地磅%1出口道闸未打开;如该车上磅后需让其下磅,请再按下%1磅";
// 下磅 for the lane's truck before it came on, its entry barrier open: no barrier opened.
inline constexpr char NotOnYetDownText[] = " 尚未上磅,地磅%1出口道闸未打开;如该车上磅后需让其下磅,请再按下%1磅";
// An owed exit barrier that waits for the staff.
inline constexpr char OwedExitAskDownText[] = ");如该车仍在磅上,请按下%1磅";
// An owed exit barrier given up after a passage of the exit curtain over a load.
inline constexpr char ExitPassedAskDownText[] = " 已通过地磅%1出口光栅,出口道闸不再补开;如该车仍在磅上,请按下%1磅";
// A load the lane cannot place (its truck in doubt, a truck cleared unweighed
// on the scale, a load of no truck): the staff type the plate of the truck on
// the scale, and say it is there, or let it off.
inline constexpr char TypePlateOnScaleText[] = "如需过磅,请用改车牌输入磅上车辆的车牌";
inline constexpr char TypeClearedTruckText[] = "如需过磅,请用改车牌输入";
inline constexpr char OrLetItOffText[] = ";如需让其下磅,请按下%1磅";
inline const QString ClearIfGoneText = QStringLiteral(";如磅上无车且该车已离开,请按清");
inline constexpr char EmptyReadingDoubtText[] = " 暂不过磅: 地磅%1读数曾为空,磅上可能已换车;";
inline constexpr char AnotherTruckDoubtText[] = ",磅上来车可能不是本车;";
inline constexpr char LoadOfNoTruckText[] = "地磅%1上有重量,但不是已登记车辆的";
inline constexpr char WeighedTruckLoadDoubtText[] = " 已过磅,地磅%1读数曾为空或重量已变,磅上可能已换车;";
// A plate the other lane holds unweighed: where the truck is tells the staff what to do.
inline const QString BothLanesHoldText = QStringLiteral(",两道均暂不按其过磅;如该车在地磅");
// A weighed truck read or typed again before it has left the scale.
inline constexpr char WeighedAgainDownText[] = ";出口道闸未打开,请按下%1磅";
// A truck the lane is done with (weighed, sent off, its weighing stopped)
// whose load has stood on the scale for LaneTruck::LoadedReadingsStillOn
// readings: the staff say it has gone with 清, twice while the lane still
// holds its visit.
inline constexpr char StillOnScaleText[] = "仍在地磅%1上,车道等待其下磅;如该车已离开地磅,请按清";
inline const QString ClearTwiceText = QStringLiteral("两次");
// A weighing the back-end recorded after its visit ended, still on the scale.
inline constexpr char WeighedAfterVisitDownText[] = "如仍在地磅%1上,请按下%1磅让其下磅";
// A barrier the lane cannot tell: the staff open it.
inline const QString OpenExitByHandText = QStringLiteral("请人工打开出口道闸");
// A plate typed in at a camera: let on by force, its barrier is the staff's.
inline constexpr char TypedNotLetOnText[] = " 已登记地磅%1,未开道闸;如该车在道闸前,请人工打开入口道闸";
// A weighing that the back-end may have recorded.
inline const QString MayBeRecordedText = QStringLiteral(" 本次过磅可能已记录,请联系管理员处理");
// A barrier the lane tried and could not open.
inline constexpr char EntryBarrierFailedText[] = " 地磅%1入口道闸未能打开,请联系管理员";
inline constexpr char ExitBarrierFailedText[] = " 地磅%1出口道闸未能打开,请联系管理员";
inline constexpr char UnknownTruckExitFailedText[] = "地磅%1出口道闸未能打开,请联系管理员";
// A plate typed before the scale was read.
inline constexpr char TypeAgainLaterText[] = " 地磅%1尚未读数,请稍后再改车牌";
// A plate typed whose look-up got no answer: nothing asks for it again.
inline constexpr char NoAnswerTypeAgainText[] = " 查询未得到应答,地磅%1未登记该车,请稍后再改车牌";
// A plate typed whose look-ups the back-end refused until the retries were spent.
inline constexpr char RefusedTypeAgainText[] = " 查询被拒绝,地磅%1未登记该车,请稍后再改车牌";
// A plate typed while the lane moved on to another visit (a reload, 清): it did not take.
inline constexpr char PlateChangeDroppedText[] = " 改车牌时地磅%1车道已变,未登记该车,请稍后再改车牌";
// A plate typed in, cleared before its truck came on: no camera asks for it again.
inline constexpr char ClearedTypedTypeAgainText[] = " 已从地磅%1清除,尚未上磅;如需过磅,请稍后再改车牌";
// A truck sent off with 下磅 before it came on, now on the scale: the
// barrier that 下磅 opened may have closed again before it got there.
inline constexpr char SentOffCameOnText[] = " 上磅前已按下%1磅;如该车仍在磅上且出口道闸未开,请再按下%1磅";
// A truck let on once the weighed truck before it left, whose camera has read
// another truck since: its barrier stays shut, and the staff clear the lane
// once it has gone.
inline constexpr char EntryShutClearIfGoneText[] = ",地磅%1入口道闸未打开;如该车已离开,请按清";
// A truck let on: it may drive onto the scale.
inline constexpr char LetOnText[] = "请上%1地磅 【触发成功】";
// A sale above its order: only the password weighs it.
inline const QString AboveOrderText = QStringLiteral(" 大于订单数量【");
// The staff's questions about a truck they can see.
inline const QString HasLeftScaleQuestion = QStringLiteral(" 是否已驶离地磅?");
inline const QString IsOnScaleQuestion = QStringLiteral(" 是否已在地磅上?");

} // namespace Station
