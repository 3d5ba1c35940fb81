#include "scripting/ScriptingEngine.h"

#include "scripting/LiradoObject.h"
#include "scripting/ScriptRun.h"
#include "scripting/ScriptingContext.h"

namespace velmora::Lirado::Scripting
{
/** Executes one run on the worker pool and posts its notice. A job that the pool deletes without
    running it (at shutdown) still posts a notice, so that later runs' notices are not held back. */
class ScriptingEngine::Job : public juce::ThreadPoolJob
{
public:
    Job (std::shared_ptr<ScriptRun> runToExecute, std::uint64_t serialToUse, juce::WeakReference<ScriptingEngine> engineToTell)
        : juce::ThreadPoolJob ("Script"), run (std::move (runToExecute)), serial (serialToUse), engine (std::move (engineToTell))
    {
    }

    ~Job() override
    {
        if (! noticePosted)
            postNotice (juce::Result::ok());
    }

    JobStatus runJob() override
    {
        const auto result = run->execute();
        postNotice (result);

        // The job's share of the interpreter goes now; the engine may still hold its own.
        run.reset();
        return jobHasFinished;
    }

private:
    void postNotice (const juce::Result& result)
    {
        noticePosted = true;

        // Fails quietly when the message loop has ended: nobody is left to tell.
        juce::MessageManager::callAsync ([target = engine, s = serial, result] {
            if (auto* e = target.get())
                e->deliverNotice (s, result);
        });
    }

    std::shared_ptr<ScriptRun> run;
    const std::uint64_t serial;
    const juce::WeakReference<ScriptingEngine> engine;
    bool noticePosted = false;
};

ScriptingEngine::ScriptingEngine (ScriptingContext& contextToUse) : context (contextToUse)
{
    objects.emplace ("Lirado", new LiradoObject (context));
}

ScriptingEngine::~ScriptingEngine()
{
    stop();
}

void ScriptingEngine::registerObject (const juce::String& name, ScriptObject* object)
{
    ScriptObject::Ptr entered (object);
    ScriptObject::Ptr replaced;
    {
        const juce::ScopedLock lock (objectsLock);
        auto found = objects.find (name);

        if (found != objects.end())
        {
            replaced = std::move (found->second);
            objects.erase (found);
        }

        if (entered != nullptr)
            objects.emplace (name, entered);
    }
    // `replaced` is released here, outside the lock.
}

void ScriptingEngine::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void ScriptingEngine::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

void ScriptingEngine::execute (const juce::String& script)
{
    stop();

    std::vector<ScriptRun::NamedObject> runObjects;
    {
        const juce::ScopedLock lock (objectsLock);
        runObjects.assign (objects.begin(), objects.end());
    }

    currentRun = std::make_shared<ScriptRun> (script, std::move (runObjects));
    context.getThreadPool().addJob (new Job (currentRun, nextRunSerial++, juce::WeakReference<ScriptingEngine> (this)), true);
}

int ScriptingEngine::getNumWaitListeners() const
{
    const juce::ScopedLock lock (objectsLock);
    int count = 0;

    for (const auto& [name, object] : objects)
        if (object != nullptr)
            count += object->getNumWaitListeners();

    return count;
}

void ScriptingEngine::stop()
{
    if (currentRun == nullptr)
        return;

    currentRun->stop();
    currentRun.reset();
}

void ScriptingEngine::deliverNotice (std::uint64_t serial, const juce::Result& result)
{
    arrivedNotices.emplace (serial, result);

    // A listener that runs the message loop may bring the next notice in while it is being told;
    // the loop below takes it in order.
    if (deliveringNotices)
        return;

    const juce::WeakReference<ScriptingEngine> self (this);
    deliveringNotices = true;

    for (auto next = arrivedNotices.find (nextNoticeSerial); next != arrivedNotices.end(); next = arrivedNotices.find (nextNoticeSerial))
    {
        const auto runResult = next->second;
        arrivedNotices.erase (next);
        ++nextNoticeSerial;

        // Last registered first; a listener removed during the round is not told, one added is
        // told from the next notice on, and nobody is told twice.
        const auto snapshot = listeners;

        for (int i = snapshot.size(); --i >= 0;)
        {
            if (self.get() == nullptr)
                return;

            if (listeners.contains (snapshot.getUnchecked (i)))
                snapshot.getUnchecked (i)->scriptFinished (runResult);
        }

        if (self.get() == nullptr)
            return;
    }

    deliveringNotices = false;
}
} // namespace velmora::Lirado::Scripting
