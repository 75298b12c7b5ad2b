#pragma once
// The rules of the staff's buttons on the main screen, free of widgets: when
// ending the station asks first, and the texts of the picture test.

#include "station/core/MainScreenState.h"

#include <QString>

namespace Station {

// Asked before the station ends while a truck would be dropped.
inline const QString ExitUnweighedText = QStringLiteral("未过磅,确定关闭吗？");
// The picture test: a picture in the program folder uploaded to the back-end.
inline const QString TestPicturePath = QStringLiteral("Log/1.jpg");
inline const QString TestPictureMissingText = QStringLiteral("图片不存在！");
inline const QString TestUploadFailedText = QStringLiteral("上传失败");

// The lane holds a truck that has not been weighed: its phase (trimmed) is
// neither empty nor "已完成".
bool HoldsUnweighedTruck(const Lane& lane);

// The exit button asks when either lane holds an unweighed truck.
bool ExitNeedsQuestion(const MainScreenState& core);

// The version dialog's end of the station asks while either lane holds an admitted plate.
bool AnyLaneAdmitted(const MainScreenState& core);

} // namespace Station
