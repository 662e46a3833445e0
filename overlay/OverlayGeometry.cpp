/*
 * Computes sizes and frames for the overlay's windows purely from the arguments; applying them is
 * left to the caller. The assistant's height is the dock plus chatPart, which serves both
 * assistantSize and assistantSizeLimits, so the two agree on the least chat height. Functions that
 * place a frame in a visible area finish with clampFrame, which moves the frame but keeps its
 * size.
 */
#include "overlay/OverlayGeometry.h"

#include <algorithm>
#include <cmath>

namespace OverlayGeometry {

qreal chatPart(bool collapsed, qreal chatHeight, qreal chatRoom)
{
    return collapsed ? 0 : std::max({chatHeight, minimumChatHeight, chatRoom});
}

SizeLimits assistantSizeLimits(bool collapsed, qreal dockHeight, qreal chatRoom)
{
    // Equal minimum and maximum heights pin the collapsed window to its dock, while its width
    // stays free from 600 up.
    if (collapsed) return {{minimumAssistantWidth, dockHeight}, {unlimited, dockHeight}};
    // A chat height of 0 keeps the user's own height out of the minimum: a dock of 168 with no
    // extra room gives 168 + 160 = 328.
    return {{minimumAssistantWidth, dockHeight + chatPart(false, 0, chatRoom)}, {unlimited, unlimited}};
}

SizeLimits miniSizeLimits()
{
    return {{miniSide, miniSide}, {miniSide, miniSide}};
}

SizeLimits workspaceSizeLimits()
{
    return {{640, 440}, {960, 800}};
}

QSizeF clampedToLimits(const QSizeF &proposed, const SizeLimits &limits)
{
    return {std::min(std::max(proposed.width(), limits.minimum.width()), limits.maximum.width()),
            std::min(std::max(proposed.height(), limits.minimum.height()), limits.maximum.height())};
}

QSizeF assistantSize(bool collapsed, qreal dockHeight, qreal chatHeight, qreal width, qreal chatRoom)
{
    return {std::max(width, minimumAssistantWidth), dockHeight + chatPart(collapsed, chatHeight, chatRoom)};
}

QRectF keepingTopEdge(const QRectF &current, const QSizeF &size)
{
    return {current.topLeft(), size};
}

QRectF clampFrame(const QRectF &frame, const QRectF &visible)
{
    const qreal x = frame.width() > visible.width()
                        ? visible.left()
                        : std::max(visible.left(), std::min(visible.right() - frame.width(), frame.x()));
    const qreal y = frame.height() > visible.height()
                        ? visible.top()
                        : std::max(visible.top(), std::min(visible.bottom() - frame.height(), frame.y()));
    return {x, y, frame.width(), frame.height()};
}

QRectF centeredOn(const QRectF &frame, const QRectF &visible)
{
    QRectF centred(QPointF(), frame.size());
    centred.moveCenter(visible.center());
    return clampFrame(centred, visible);
}

QRectF alertFrame(const std::optional<QRectF> &owner, qreal ownerHeader, const QSizeF &size, const QRectF &visible)
{
    if (!owner) {
        const QPointF topLeft(visible.center().x() - size.width() / 2,
                              visible.top() + (visible.height() - size.height()) / 3);
        return clampFrame({topLeft, size}, visible);
    }
    const qreal below = owner->top() + std::max<qreal>(0, ownerHeader);
    const qreal room = owner->bottom() - below;
    // An owner from 100 to 500 with a header of 40 leaves 360 of room from 140, so an alert 200
    // high starts at 220.
    qreal top = size.height() <= room ? below + (room - size.height()) / 2 : below;
    // The alert moves above only if it fits there whole; otherwise it keeps its place and
    // clampFrame pulls it up over the owner.
    if (top + size.height() > visible.bottom() && owner->top() - size.height() >= visible.top())
        top = owner->top() - size.height();
    return clampFrame({QPointF(owner->center().x() - size.width() / 2, top), size}, visible);
}

QRectF expandedFrame(const QRectF &current, const QRectF &visible)
{
    const QSizeF size(std::min<qreal>(visible.width(), 760), std::min<qreal>(visible.height(), 540));
    return clampFrame(keepingTopEdge(current, size), visible);
}

bool isAcceptableDockHeight(qreal height)
{
    return std::isfinite(height) && height >= minimumDockHeight && height <= maximumDockHeight;
}

bool isAcceptableChatRoom(qreal height)
{
    return std::isfinite(height) && height >= 0;
}

bool dockHeightDiffers(qreal current, qreal next)
{
    return std::abs(next - current) > 1;
}

std::optional<qreal> widthToRememberEnteringMini(qreal currentWidth, bool rememberWidth)
{
    // A width of 600 or less is not worth remembering; 650 is remembered as 680, and 900 as it is.
    if (!rememberWidth || currentWidth <= minimumAssistantWidth) return std::nullopt;
    return std::max(currentWidth, defaultWidth);
}

qreal widthLeavingMini(qreal savedWidth)
{
    return std::max(savedWidth, defaultWidth);
}

std::optional<qreal> chatHeightFromWindow(qreal windowHeight, qreal dockHeight)
{
    const qreal chat = windowHeight - dockHeight;
    // One unit of slack absorbs rounding: 159.5 still counts and becomes 160, while 158 is no chat
    // height at all.
    if (chat < minimumChatHeight - 1) return std::nullopt;
    return std::max(chat, minimumChatHeight);
}

} // namespace OverlayGeometry
