#pragma once

namespace velmora::Lirado
{
/** Stand-in until the translation table lands: installs the English texts of the keys that the
    application frame uses as the current translations. [message thread; allocates] */
void installEnglishTranslations();
} // namespace velmora::Lirado
