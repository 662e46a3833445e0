.pragma library

// The first item under `item` (itself included) with the object name, or null.
function named(item, name) {
    if (!item)
        return null
    if (item.objectName === name)
        return item
    const children = item.children || []
    for (let i = 0; i < children.length; ++i) {
        const found = named(children[i], name)
        if (found)
            return found
    }
    return null
}
