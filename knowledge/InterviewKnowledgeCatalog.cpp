/*
 * Keeps the fixed catalogue of interview guides and finds the bundled ones among the program's Qt
 * resources. The guide helper builds every entry of two lists, bundled and remote, which sources()
 * joins. An entry carries a file name derived from its id, and bundledResourcePath turns such a
 * name into a resource path if the resource exists. The lists are built on first use and never
 * change afterwards.
 */
#include "knowledge/InterviewKnowledgeCatalog.h"

#include <QFileInfo>

namespace InterviewKnowledgeCatalog {

namespace {

// The id serves as both key and file name: "react-performance" gives "react-performance.md".
// Renaming an id therefore also changes the file that is looked for. Ids are converted as Latin-1
// and should stay plain ASCII, while names and details may hold any UTF-8 text.
Source guide(const char *id, const char *name, QList<Topic> topics, const char *detail)
{
    const QString key = QString::fromLatin1(id);
    return Source{key,
                  QString::fromUtf8(name),
                  std::move(topics),
                  KnowledgeCategory::interviewQA,
                  QString::fromUtf8(detail),
                  key + QStringLiteral(".md"),
                  std::nullopt};
}

} // namespace

// Written out by hand, so a new Topic must be added here too; the general frontend guide takes its
// topics from this list.
QList<Topic> allTopics()
{
    return {Topic::javascript, Topic::react,          Topic::css,          Topic::typescript,
            Topic::dsa,        Topic::designPatterns, Topic::systemDesign, Topic::fintech};
}

// The ids are spelled out rather than derived from the enum's numbers, so reordering the enum does
// not change them. With no default case, a compiler can warn about a topic left out; the last
// return only covers a value outside the enum.
QString topicId(Topic topic)
{
    switch (topic) {
    case Topic::javascript:
        return QStringLiteral("javascript");
    case Topic::react:
        return QStringLiteral("react");
    case Topic::css:
        return QStringLiteral("css");
    case Topic::typescript:
        return QStringLiteral("typescript");
    case Topic::dsa:
        return QStringLiteral("dsa");
    case Topic::designPatterns:
        return QStringLiteral("designPatterns");
    case Topic::systemDesign:
        return QStringLiteral("systemDesign");
    case Topic::fintech:
        return QStringLiteral("fintech");
    }
    return QStringLiteral("javascript");
}

// The list is a function-local static: it is created once, on the first call, even when threads
// race for it, and the returned reference stays valid until the program exits.
const QList<Source> &bundledSources()
{
    static const QList<Source> list{
        guide("javascript-fundamentals", "JavaScript Fundamentals", {Topic::javascript},
              "Types, equality, coercion, objects, prototypes, arrays and the DOM event model."),
        guide("javascript-async-event-loop", "Asynchronous JavaScript and the Event Loop", {Topic::javascript},
              "Promises, async/await, microtasks, timers, debounce, throttle and retries."),
        guide("javascript-scope-closures-this", "Scope, Closures and this", {Topic::javascript},
              "Lexical scope, hoisting, closures, currying and every way `this` is bound."),
        guide("javascript-modern-features", "Modern JavaScript Features", {Topic::javascript},
              "Destructuring, modules, classes, iterators, Proxy, BigInt and the newer built-ins."),
        guide("javascript-data-structures-algorithms", "Data Structures and Algorithms in JavaScript",
              {Topic::javascript, Topic::dsa},
              "Complexity, hash maps, two pointers, sliding windows, trees, graphs and dynamic programming."),
        guide("react-core-concepts", "React Core Concepts and Hooks", {Topic::react},
              "Rendering, reconciliation, keys, state, effects, context, memoisation and Suspense."),
        guide("react-styling-and-css", "Styling React Apps and CSS", {Topic::react, Topic::css},
              "Box model, specificity, Flexbox, Grid, responsive design and styling approaches in React."),
        guide("frontend-interview-guide", "Full-Stack Frontend Interview Guide", allTopics(),
              "JavaScript, React, CSS, TypeScript, algorithms, patterns, frontend system design and fintech."),
    };
    return list;
}

// These entries have the same form as the bundled ones, and no field marks them as remote. Being
// in this list is the only difference, so moving a guide between the lists is what changes its
// kind.
const QList<Source> &remoteSources()
{
    static const QList<Source> list{
        guide("javascript-output-puzzles", "JavaScript Output Puzzles", {Topic::javascript},
              "\"What does this print?\" questions on coercion, hoisting, this and the event loop."),
        guide("react-hooks-in-depth", "React Hooks in Depth", {Topic::react},
              "Hook order, dependency arrays, stale closures, refs, custom hooks and the newer hooks."),
        guide("react-performance", "React Performance and Rendering", {Topic::react},
              "Profiling, memoisation, virtualisation, code splitting, transitions and Web Vitals."),
        guide("react-state-routing-testing", "React State Management, Routing and Testing", {Topic::react},
              "Server and client state, stores, routing, forms and Testing Library."),
        guide("frontend-machine-coding", "Frontend Machine Coding Round", {Topic::javascript, Topic::react, Topic::css},
              "Widgets built live: todo list, tabs, modal, autocomplete, infinite scroll and CSS layouts."),
        guide("javascript-react-design-patterns", "Design Patterns in JavaScript and React",
              {Topic::javascript, Topic::react, Topic::designPatterns},
              "Classic patterns in JavaScript and React's compound, headless and provider patterns."),
    };
    return list;
}

const QList<Source> &sources()
{
    // A joined copy of both lists, bundled guides first, each in its own list's order.
    static const QList<Source> list = bundledSources() + remoteSources();
    return list;
}

// The name may come with or without its ending: "react-core-concepts" and "react-core-concepts.md"
// both lead to ":/interview-knowledge/react-core-concepts.md". That folder is tried before the
// resource root, so it wins when both hold the file. Nothing is returned when neither does, as for
// a guide that is not bundled.
std::optional<QString> bundledResourcePath(const QString &filename)
{
    const QString name = QString(filename).remove(QStringLiteral(".md"));
    for (const QString &path :
         {QStringLiteral(":/interview-knowledge/%1.md").arg(name), QStringLiteral(":/%1.md").arg(name)}) {
        if (QFileInfo(path).isFile()) return path;
    }
    return std::nullopt;
}

} // namespace InterviewKnowledgeCatalog
