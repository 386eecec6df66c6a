<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>VtdlConnectDialog</name>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Listing download files ...</source>
        <translation>ダウンロードするファイルの一覧を取得しています ...</translation>
    </message>
    <message>
        <source>Resolving the host name of &apos;%1&apos; ...</source>
        <translation>&apos;%1&apos; のホスト名を解決しています ...</translation>
    </message>
    <message>
        <source>Connecting to %1 ...</source>
        <translation>%1 に接続しています ...</translation>
    </message>
    <message>
        <source>Continue connecting to an unknown server ?</source>
        <translation>未知のサーバーへの接続を続けますか?</translation>
    </message>
    <message>
        <source>The server&apos;s host key was not found in the local cache. So a secure connection for the host cann&apos;t established.</source>
        <translation>サーバーのホスト鍵がローカルのキャッシュに見つかりません。そのため、このホストとの安全な接続を確立できません。</translation>
    </message>
    <message>
        <source>Continue connecting to an alternative server ?</source>
        <translation>別のサーバーへの接続を続けますか?</translation>
    </message>
    <message>
        <source>The server&apos;s host key might be changed or unexpected key might be requested.</source>
        <translation>サーバーのホスト鍵が変更されたか、想定外の鍵が要求された可能性があります。</translation>
    </message>
    <message>
        <source>If your not sure about that change, please contact your system administrator.</source>
        <translation>この変更に心当たりがない場合は、システム管理者に連絡してください。</translation>
    </message>
    <message>
        <source>Or continue if you are sure.</source>
        <translation>問題がないことが確かな場合は、このまま続行してください。</translation>
    </message>
    <message>
        <source>host : </source>
        <translation>ホスト : </translation>
    </message>
    <message>
        <source>The server RSA key fingerprint :</source>
        <translation>サーバーの RSA 鍵のフィンガープリント :</translation>
    </message>
    <message>
        <source>Are you sure you want to continue connecting ?</source>
        <translation>接続を続けてもよろしいですか?</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Authenticating ...</source>
        <translation>認証しています ...</translation>
    </message>
    <message>
        <source>ok</source>
        <translation>完了</translation>
    </message>
    <message>
        <source>Session is negotiated (secure).</source>
        <translation>セッションを確立しました (暗号化)。</translation>
    </message>
    <message>
        <source>Session is negotiated.</source>
        <translation>セッションを確立しました。</translation>
    </message>
    <message>
        <source>Connection canceled</source>
        <translation>接続のキャンセル</translation>
    </message>
    <message>
        <source>Connecting to the server is canceled by user operation.</source>
        <translation>ユーザーの操作により、サーバーへの接続をキャンセルしました。</translation>
    </message>
    <message>
        <source>Connect failed</source>
        <translation>接続に失敗しました</translation>
    </message>
    <message>
        <source>Connecting to the server was failed because of server busy.</source>
        <translation>サーバーが混み合っているため、接続できませんでした。</translation>
    </message>
    <message>
        <source>Please connect again later.</source>
        <translation>しばらくしてから、もう一度接続してください。</translation>
    </message>
    <message>
        <source>Connecting to the server was failed because of authentication failure.</source>
        <translation>認証に失敗したため、サーバーに接続できませんでした。</translation>
    </message>
    <message>
        <source>Connecting to the server was failed.</source>
        <translation>サーバーに接続できませんでした。</translation>
    </message>
</context>
</TS>
