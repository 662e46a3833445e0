#pragma once

#include <QRectF>
#include <QSizeF>

#include <optional>

// The overlay panel's size rules. Frames are in Qt's screen coordinates (origin top left, y downwards),
// so keeping the top edge while resizing keeps the frame's y.
namespace OverlayGeometry {

constexpr qreal minimumAssistantWidth = 600;
constexpr qreal minimumChatHeight = 160;
constexpr qreal defaultDockHeight = 168;
constexpr qreal defaultChatHeight = 200;
constexpr qreal defaultWidth = 680;
constexpr qreal miniSide = 48;
constexpr qreal minimumDockHeight = 40;
constexpr qreal maximumDockHeight = 500;
// Qt's largest window dimension stands for "unlimited".
constexpr qreal unlimited = 16777215;

struct SizeLimits {
    QSizeF minimum;
    QSizeF maximum;
};

// The chat part of the assistant window: none while collapsed, otherwise the chat height kept for the user,
// at least 160 and at least `chatRoom`, the room the chat panel's rows need around the chat's least frame.
qreal chatPart(bool collapsed, qreal chatHeight, qreal chatRoom = 0);

SizeLimits assistantSizeLimits(bool collapsed, qreal dockHeight, qreal chatRoom = 0);
SizeLimits miniSizeLimits();
SizeLimits workspaceSizeLimits();
QSizeF clampedToLimits(const QSizeF &proposed, const SizeLimits &limits);

QSizeF assistantSize(bool collapsed, qreal dockHeight, qreal chatHeight, qreal width, qreal chatRoom = 0);
QRectF keepingTopEdge(const QRectF &current, const QSizeF &size);
// Moves the frame inside the visible area without resizing it; a frame larger than the area sits at its
// left (top) edge.
QRectF clampFrame(const QRectF &frame, const QRectF &visible);
QRectF centeredOn(const QRectF &frame, const QRectF &visible);

// An alert window of `size` over the owner window `owner` (none: no owner on screen) whose top
// `ownerHeader` points are its header, on the visible area `visible`: centred in the owner below its header
// when it fits there; otherwise right below the header, hanging over the owner's lower edge, or, where the
// screen has no room below, right above the owner. Always inside the visible area; without an owner centred
// across it, a third of the way down.
QRectF alertFrame(const std::optional<QRectF> &owner, qreal ownerHeader, const QSizeF &size, const QRectF &visible);

// The workspace window: 760 by 540 (less on a smaller screen) from the current top-left corner, kept inside
// the visible area.
QRectF expandedFrame(const QRectF &current, const QRectF &visible);

bool isAcceptableDockHeight(qreal height);
// A room the chat panel reports: finite and not below zero.
bool isAcceptableChatRoom(qreal height);
// Changes of a point or less are measurement noise.
bool dockHeightDiffers(qreal current, qreal next);

// The width remembered when the panel shrinks to the mini pill, if any, and the width it comes back at:
// the pill opens into a panel at least as wide as the default one, whatever the collapsed and full layouts
// allow (600).
std::optional<qreal> widthToRememberEnteringMini(qreal currentWidth, bool rememberWidth);
qreal widthLeavingMini(qreal savedWidth);
// The chat height the user gave the window by resizing it, if it counts as one.
std::optional<qreal> chatHeightFromWindow(qreal windowHeight, qreal dockHeight);

} // namespace OverlayGeometry
