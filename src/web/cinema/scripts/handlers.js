// The page posts through window.webkit.messageHandlers; these two handlers
// hand each message, copied as JSON text, to the application's relay in its
// own script world (channel.js) by a document event, and answers come back
// the same way.
var n=0,w={};function send(k,m,id){var d;try{d=JSON.stringify([k,m===undefined?null:m,id])}catch(e){d=JSON.stringify([k,null,id])}document.dispatchEvent(new CustomEvent('vesk-out',{detail:d}))}document.addEventListener('vesk-in',function(e){try{var a=JSON.parse(e.detail),r=w[a[0]];if(r){delete w[a[0]];r(String(a[1]))}}catch(x){}});window.webkit={messageHandlers:{vesk:{postMessage:function(m){send('p',m,0)}},veskPush:{postMessage:function(m){return new Promise(function(r){var id=++n;w[id]=r;send('u',m,id)})}}}};
