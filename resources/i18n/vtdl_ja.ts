<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>QObject</name>
    <message>
        <location filename="../../fs/base/VtfsZrpSessionConfiguration.cpp" line="+219"/>
        <source>Key loading failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Loading the private key for the site configuration was failed.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VtdlCloseOperation</name>
    <message>
        <location filename="../../seqop/VtdlCloseOperation.cpp" line="+20"/>
        <source>Session error</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VtdlDetailProgressWidget</name>
    <message>
        <location filename="../../progress/VtdlDetailProgressWidget.cpp" line="+33"/>
        <source>Waiting ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+88"/>
        <source> [Listing ...] </source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VtdlDirectoryProgressDialog</name>
    <message>
        <location filename="../../progress/VtdlDirectoryProgressDialog.cpp" line="+24"/>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Total</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Source Directory:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Current file:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Number of bytes:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Number of files:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+56"/>
        <source>Detail of transfer on %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+54"/>
        <source> [Counting total size ...]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>%1 files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source> [Listing files ...]</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VtdlDownloadEntry</name>
    <message>
        <location filename="../../progress/VtdlDownloadEntry.cpp" line="+291"/>
        <location line="+5"/>
        <source>Completed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-3"/>
        <source>Failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>In process ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Waiting ...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VtdlDownloadEntryModel</name>
    <message>
        <location filename="../../progress/VtdlDownloadEntryModel.cpp" line="+96"/>
        <source> [Listing ...] </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+24"/>
        <source>File/Directory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Progress</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>File in processing</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VtdlDownloadOperation</name>
    <message>
        <location filename="../../seqop/VtdlDownloadOperation.cpp" line="+35"/>
        <source>Session error</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VtdlFileProgress</name>
    <message>
        <location filename="../../progress/VtdlFileProgress.cpp" line="+88"/>
        <location line="+23"/>
        <source>Completed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-19"/>
        <source>Failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Waiting ...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>In process ...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VtdlFileProgressModel</name>
    <message>
        <location filename="../../progress/VtdlFileProgressModel.cpp" line="+88"/>
        <source>Progress</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Path</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VtdlListOperation</name>
    <message>
        <location filename="../../seqop/VtdlListOperation.cpp" line="+47"/>
        <source>Session error</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VtdlModifySpeedLimitOpeartion</name>
    <message>
        <location filename="../../seqop/VtdlModifySpeedLimitOpeartion.cpp" line="+24"/>
        <source>Session error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../seqop/VtdlModifySpeedLimitOpeartion.h" line="+33"/>
        <source>Change Speed Limit</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VtdlOpenOperation</name>
    <message>
        <location filename="../../seqop/VtdlOpenOperation.cpp" line="+41"/>
        <source>Session error</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VtfsUtility</name>
    <message>
        <location filename="../../fs/base/VtfsReasonCode.cpp" line="+29"/>
        <source>A file was not found.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>The file might be removed or moved by another operation or another process. Please confirm it and try something again as you need.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Permission to access a file was denied.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Access rights for the file might be insufficient. Please check the rights to access it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Unexpected checksums detected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>An error occurred during writing a file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>An error occurred during reading a file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Session was timed out due to idling of user operation.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+15"/>
        <source>If you continue to operate something, please connect to the server again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-13"/>
        <source>Operation terminated unexpectedly.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Operation was terminated by user.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Session was aborted.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Server is busy.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Connecting was failed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>A server FQDN or IP address might be wrong or a network to the server might be unreachable in temporary failure or due to other reasons (e.g. firewall, etc).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Please confirm they are available and try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+2"/>
        <source>The server&apos;s protocol version is incompatible.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Connection is unavailable.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>The connection to the server was disconnected due to temporary transport failure, network errors or other reasons.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+3"/>
        <source>A protocol error occurred.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>A internal error occurred.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <source>An unknown error occurred.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../../fs/base/VtfsUtility.cpp" line="+71"/>
        <source>Copying files on the server to a destination of &apos;%1&apos; at local could not be performed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Listing files on a %1 of &apos;%2&apos; could not be performed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+7"/>
        <source>Folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="-5"/>
        <source>Getting a file information of &apos;%1&apos; could not be performed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Getting the working %1 could not be performed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Please go back home from the command menu.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
